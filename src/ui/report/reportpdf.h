#pragma once
// The commissioning report through Qt's own rich-text layout and PDF writer: real text in the
// PDF, the state diagrams drawn with the painter from the core's diagram model.
#include <string>

#include "report/cfgreport.h"

class QPainter;
class QTextDocument;

namespace vek {

// Draws d with its top left corner at the painter's origin, in diagram units.
void PaintDiagram(QPainter& p, const tIsaDiagram& d);
// Fills doc with the report, its diagrams as image resources.
void FillReportDocument(QTextDocument& doc, const tCfgReport& r);
// Writes the report as an A4 PDF (raises EVekError when the file cannot be written).
void WriteReportPdf(const tCfgReport& r, const std::string& file);

}  // namespace vek
