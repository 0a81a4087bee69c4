// veksim: the desktop utility.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMessageBox::information(nullptr, "veksim",
                           "The launcher window is not part of this build yet.\n"
                           "Use vekemu and vekcli meanwhile.");
  return 1;
}
