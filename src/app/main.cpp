// veksim: the desktop utility. Start-up: the launcher Main1 is created first (it fixes the
// operating modes), then the port window Ports1 (it reads the port settings), then every
// other window in the fixed order; all but the launcher stay hidden until used. The event
// loop runs until the launcher closes; at exit only the port is closed.
//
// Operating modes on Linux: design mode is always off; administrator and service mode come
// from $XDG_CONFIG_HOME/veksim/modes.ini (or $VEKSIM_HOME/modes.ini): section [Ormiscal] key
// Products, section [Kestrom] key Service, non-zero = on. An installation under /opt/vekdemo or
// /opt/veksim (the demo and simulator installations) never runs in administrator mode.
#include <QApplication>
#include <QLocale>
#include <QProxyStyle>
#include <clocale>

#include "shell/vekapp.h"

namespace {
// Hints come up after 100 ms.
class TVekStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 100;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setStyle(new TVekStyle);
  app.setApplicationName("veksim");
  // Numbers use "." whatever the desktop's locale; our own formatters add the space
  // thousands separator where a value needs one.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  vekui::TVekApp vek(QCoreApplication::applicationDirPath().toStdString(), vek::ModesFile());
  vek.Start();
  return app.exec();
}
