/*
 * Renders the commissioning report with Qt. PaintDiagram draws one state diagram with a painter.
 * FillReportDocument rasterises each diagram into an image resource, then loads the report's
 * rich-text HTML. WriteReportPdf prints that document to an A4 PDF with 15 mm margins.
 */
#include "report/reportpdf.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <QTextDocument>
#include <QUrl>
#include <cmath>

#include "common/errors.h"

namespace vek {

namespace {

// Splits 0xRRGGBB into its channels: 0x336699 gives red 0x33, green 0x66 and blue 0x99, and bits
// above 23 are ignored.
QColor Qc(uint32_t rgb) { return QColor(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)); }

// Fills a triangle whose tip is at to, with sides 10 units long at 0.45 rad either side of the
// line's direction: from (0,0) to (10,0) the base corners are about (1.0, 4.35) and (1.0, -4.35).
void Head(QPainter& p, QPointF from, QPointF to, const QColor& c) {
  const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
  const double l = 10, w = 0.45;
  QPolygonF tri;
  tri << to << QPointF(to.x() - l * std::cos(a - w), to.y() - l * std::sin(a - w))
      << QPointF(to.x() - l * std::cos(a + w), to.y() - l * std::sin(a + w));
  p.setBrush(c);
  p.setPen(Qt::NoPen);
  p.drawPolygon(tri);
}

}  // namespace

void PaintDiagram(QPainter& p, const tIsaDiagram& d) {
  // Saved and restored around the drawing, so the caller's pen, brush and font come back
  // unchanged.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QFont f("DejaVu Sans");
  f.setPixelSize(11);
  p.setFont(f);
  // Arrows are painted before the boxes, so a box covers any arrow end that runs under it.
  for (const tDiaArrow& a : d.arrows) {
    const QColor c = a.black ? QColor(0, 0, 0) : QColor(0xC0, 0xC0, 0xC0);
    QPainterPath path;
    for (size_t i = 0; i < a.points.size(); ++i) {
      const QPointF pt(a.points[i].first, a.points[i].second);
      if (i == 0)
        path.moveTo(pt);
      else
        path.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 3));
    p.drawPath(path);
    const size_t n = a.points.size();
    // The head points along the last segment, from the next-to-last point to the last one.
    Head(p, QPointF(a.points[n - 2].first, a.points[n - 2].second),
         QPointF(a.points[n - 1].first, a.points[n - 1].second), c);
    p.setPen(c);
    p.drawText(QPointF(a.lx, a.ly), QString::fromStdString(a.label));
  }
  for (const tDiaBox& b : d.boxes) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(b.lit ? QColor(Qt::white) : QColor(0xEE, 0xEE, 0xEE));
    p.drawRect(QRectF(b.x, b.y, b.w, b.h));
    // A lit box other than "Normal" gets a 16x16 colour swatch, 6 units in from its top right
    // corner.
    if (b.lit && b.title != "Normal") {
      p.setBrush(Qc(b.swatch));
      p.drawRect(QRectF(b.x + b.w - 22, b.y + 6, 16, 16));
    }
    QFont bold = f;
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QPointF(b.x + 6, b.y + 17), QString::fromStdString(b.title));
    p.setFont(f);
    for (size_t i = 0; i < b.lines.size(); ++i)
      p.drawText(QPointF(b.x + 6, b.y + 32 + int(i) * 13), QString::fromStdString(b.lines[i]));
  }
  p.restore();
}

void FillReportDocument(QTextDocument& doc, const tCfgReport& r) {
  QFont f("DejaVu Sans");
  f.setPointSizeF(9);
  // Plain letters, no ligatures: the text copied or searched out of the PDF is the text.
  f.setStyleStrategy(QFont::PreferNoShaping);
  doc.setDefaultFont(f);
  constexpr int kScale = 3;
  for (size_t i = 0; i < r.diagrams.size(); ++i) {
    // Drawn at three times the diagram size; the painter's scale lets PaintDiagram keep working in
    // diagram units.
    QImage img(tIsaDiagram::kWidth * kScale, tIsaDiagram::kHeight * kScale, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(kScale, kScale);
    PaintDiagram(p, r.diagrams[i]);
    p.end();
    // Registered as isadiagram:0, isadiagram:1 and so on before setHtml, so an image named that
    // way in the HTML shows diagram i.
    doc.addResource(QTextDocument::ImageResource, QUrl("isadiagram:" + QString::number(i)), img);
  }
  doc.setHtml(QString::fromStdString(ReportHtml(r, eReportHtml::RichText)));
}

void WriteReportPdf(const tCfgReport& r, const std::string& file) {
  const QString name = QString::fromStdString(file);
  {
    // Opening for writing first turns an unwritable path into an EVekError. The probe closes at
    // the end of this block, before the writer opens the same file.
    QFile probe(name);
    if (!probe.open(QIODevice::WriteOnly)) throw EVekError("Cannot write " + file);
  }
  QPdfWriter writer(name);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  writer.setTitle(QString::fromStdString(r.model + " commissioning report"));
  writer.setCreator("VekSim");
  QTextDocument doc;
  FillReportDocument(doc, r);
  doc.print(&writer);
}

}  // namespace vek
