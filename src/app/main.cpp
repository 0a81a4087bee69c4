// veksim: the desktop utility. Start-up: the launcher Main1 is created first (it fixes the
// operating modes), then the port window Ports1 (it reads the port settings), then every
// other window in the fixed order; all but the launcher stay hidden until used. The event
// loop runs until the launcher closes; at exit only the port is closed.
//
// Operating modes on Linux come from $XDG_CONFIG_HOME/veksim/modes.ini (or
// $VEKSIM_HOME/modes.ini): section [Ormiscal] key Products (administrator), section [Kestrom]
// key Service (service), section [Veksim] key Design (design), non-zero = on. An installation
// under /opt/vekdemo or /opt/veksim (the demo and simulator installations) never runs in
// administrator or design mode.
//
// Option: --port PATH presets the "Port:" of the port window (a serial device or an emulator's
// pseudo-terminal) on the "Comm/Usb" page for this run only; the saved port stays as it was.
// Option: --open WINDOW opens that window at start as its launcher button would (desktop
// shortcuts, scripted checks); it may be given more than once. --open list names them.
#include <QApplication>
#include <QLocale>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "common/hints.h"
#include "shell/vekapp.h"

namespace {
const char* const cUsage =
    "Usage: veksim [--port PATH] [--open WINDOW]...\n"
    "  --port PATH    use this serial port (or pseudo-terminal) for this run only\n"
    "  --open WINDOW  open this window at start (Ports1, Vek753cfg1, IsaMaps1, ...;\n"
    "                 --open list prints them all)\n"
    "  --help         this text\n";
}  // namespace

int main(int argc, char** argv) {
  // The usage needs no display.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" || a == "--open")
      ++i;
    else if (a == "--help" || a == "-h") {
      std::printf("%s", cUsage);
      return 0;
    }
  }
  QApplication app(argc, argv);
  vekui::InstallHintTimes(app);
  app.setApplicationName("veksim");
  // Numbers use "." whatever the desktop's locale; our own formatters add the space
  // thousands separator where a value needs one.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  std::string port;
  std::vector<std::string> open;
  const char* usage = cUsage;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--port") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "veksim: --port needs a path\n");
        return 2;
      }
      port = args[++i].toStdString();
    } else if (a.startsWith("--port=")) {
      port = a.mid(7).toStdString();
    } else if (a == "--open") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "veksim: --open needs a window name\n");
        return 2;
      }
      open.push_back(args[++i].toStdString());
    } else if (a.startsWith("--open=")) {
      open.push_back(a.mid(7).toStdString());
    } else if (a == "--help" || a == "-h") {
      std::printf("%s", usage);
      return 0;
    } else {
      std::fprintf(stderr, "veksim: unknown argument '%s'\n%s", a.toLocal8Bit().constData(), usage);
      return 2;
    }
  }
  vekui::TVekApp vek(QCoreApplication::applicationDirPath().toStdString(), vek::ModesFile());
  if (!port.empty()) vek.PortsModel().PresetPort(port);
  for (const std::string& w : open) {
    const std::vector<std::string> names = vek.WindowNames();
    if (w == "list" || std::find(names.begin(), names.end(), w) == names.end()) {
      if (w != "list") std::fprintf(stderr, "veksim: no window named '%s'; windows:\n", w.c_str());
      for (const std::string& n : names)
        std::fprintf(w == "list" ? stdout : stderr, "%s\n", n.c_str());
      return w == "list" ? 0 : 2;
    }
  }
  vek.Start();
  for (const std::string& w : open) vek.Open(w);
  return app.exec();
}
