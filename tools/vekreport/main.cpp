// vekreport: vekcli's commands with the report's PDF writer (Qt's rich-text layout and PDF
// device). vekcli itself stays free of the window toolkit and hands "report --out FILE.pdf" to
// this program, which runs the same command line.
#include <QGuiApplication>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "link_factory.h"
#include "report/reportpdf.h"

namespace {

// Qt's notes about the session (no runtime folder of a desktop, and the like) are not the
// command's output.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtWarningMsg || type == QtInfoMsg || type == QtDebugMsg) return;
  std::cerr << msg.toStdString() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietQt);
  // No display is needed to lay out and print a document.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QGuiApplication app(qargc, argv);
  vek::SetPdfWriter(&vek::WriteReportPdf);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vek::CliMain(args, MakeCliLink, std::cout, std::cerr);
}
