/*
 * Connects the 7xx editor model to Qt and builds its window. TQtEditorHost answers the model's
 * host calls: busy checks and the title go to vek functions, and file dialogs go to QFileDialog
 * with '|' filters converted by QtFilter. Configurator calls go to optional hooks that do nothing
 * when unset. TVek753cfg1 lays out boxes, the Horn/Bell grid, buttons, tools and a status bar, all
 * bound to model fields by name. It sets the model's OnInverse and clears it in its destructor.
 */
#include "editors/vek753cfg1.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QRegularExpression>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "common/statustext.h"
#include "editors/hornbell1.h"
#include "forms/globals.h"
#include "report/cfgtools1.h"
#include "shell/main1.h"

namespace vekui {

// ---- host -----------------------------------------------------------------------------------

bool TQtEditorHost::IsBusy(vek::TField* sender, bool autoConnect) {
  return vek::IsBusy(sender, autoConnect);
}

std::string TQtEditorHost::ProgramTitle() {
  return vek::cAppTitle;
}

QString QtFilter(const std::string& filter) {
  // "Name|pattern|Name|pattern": the names carry their patterns already.
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList names;
  // Only the even-indexed parts, the names, are kept: "Model Files (*.eem)|*.eem|All Files
  // (*.*)|*.*" becomes "Model Files (*.eem);;All Files (*)", with "(*.*)" turned into Qt's
  // match-all "(*)".
  for (int i = 0; i < parts.size(); i += 2) names << QString(parts[i]).replace("(*.*)", "(*)");
  return names.join(";;");
}

bool TQtEditorHost::OpenDialog(const std::string& title, const std::string& filter,
                               const std::string& dir, std::string& file) {
  const QString f = QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                                 QString::fromStdString(dir), QtFilter(filter));
  file = f.toStdString();
  // A cancelled dialog returns an empty name, so file is cleared and false is returned.
  return !f.isEmpty();
}

bool TQtEditorHost::SaveDialog(const std::string& title, const std::string& filter,
                               const std::string& dir, std::string& file) {
  QString chosen;
  QString f = QFileDialog::getSaveFileName(parent_, QString::fromStdString(title),
                                           QString::fromStdString(dir), QtFilter(filter), &chosen);
  // A name without extension takes the chosen filter's ("PDF Files (*.pdf)" gives ".pdf").
  if (!f.isEmpty() && QFileInfo(f).suffix().isEmpty()) {
    const int star = chosen.indexOf("*.");
    // The extension runs from the dot after the first "*." up to a ';', ')' or space. "All Files
    // (*)" has no "*.", so such a name gets ".eem", as it does for a ".*" pattern.
    const QString ext = star < 0 ? QString() : chosen.mid(star + 1).section(QRegularExpression("[;) ]"), 0, 0);
    f += ext.isEmpty() || ext == ".*" ? QString(".eem") : ext;
  }
  file = f.toStdString();
  return !f.isEmpty();
}

void TQtEditorHost::ShowConfig() {
  if (showConfig) showConfig();
}
void TQtEditorHost::HideConfig() {
  if (hideConfig) hideConfig();
}
void TQtEditorHost::SetChannel(int input) {
  if (setChannel) setChannel(input);
}
void TQtEditorHost::StopScan(const std::string& monitor) {
  if (stopScan) stopScan(monitor);
}
void TQtEditorHost::ConfigOptionChanged() {
  // A set optionChanged hook replaces the fallback below entirely.
  if (optionChanged) {
    optionChanged();
    return;
  }
  try {
    // A throwing ReadOpt is swallowed, so the maps are still reloaded and IsaTag still
    // incremented.
    maps_.ReadOpt();
  } catch (const std::exception&) {
  }
  maps_.Reload();
  ++maps_.IsaTag;
}

// ---- window ---------------------------------------------------------------------------------

TVek753cfg1::TVek753cfg1(vek::TVek7xxCfg& model, QWidget* parent)
    : TFormView(model, parent), editor_(model) {
  // The system's window class of this row ("TVek753cfg1", "TVek272cfg1", ...).
  setProperty("windowClass", QString(model.Desc.windowClass));
  auto* top = new QVBoxLayout(this);

  // System Constants, Configuration, Options side by side.
  auto* head = new QHBoxLayout;
  auto* sys = Bound(new QGroupBox, "GroupBox1");
  auto* sysForm = new QFormLayout(sys);
  for (QLineEdit* e : {AddEdit(sysForm, model.UniqeId), AddEdit(sysForm, model.MfgDate),
                       AddEdit(sysForm, model.EpromState, true)})
    e->setMinimumWidth(fontMetrics().horizontalAdvance("00/00/00 00:00:00.000"));
  head->addWidget(sys);
  auto* cfg = Bound(new QGroupBox, "GroupBox2");
  auto* cfgForm = new QFormLayout(cfg);
  AddEdit(cfgForm, model.ModbusId);
  AddEdit(cfgForm, model.Detection);
  AddEdit(cfgForm, model.Clearance);
  head->addWidget(cfg);
  // The 271 has no options (and no inversion labels and no configurator).
  const bool options = model.Desc.options;
  // Without options, the Options box, the grid's inversion column and Button10 are all left out.
  if (options) {
    auto* opt = Bound(new QGroupBox, "GroupBox3");
    auto* optBox = new QVBoxLayout(opt);
    for (const char* n : {"CheckBox1", "CheckBox2", "CheckBox3"})
      optBox->addWidget(Bound(new QCheckBox, n));
    optBox->addStretch();
    head->addWidget(opt);
  }
  top->addLayout(head);

  // Horn/Bell Selection: one column per group, one row per input.
  top->addWidget(
      MakeHornBell(model, model.Desc.inputs, model.Desc.groups, model.GroupSize(), options));

  // Buttons in two rows, in the order of the system's window.
  const char* rows[2][6] = {{"Button1", "Button2", "Button3", "Button4", "Button99", "Button10"},
                            {"Button8", "Button9", "Button6", "Button7", "Button5", nullptr}};
  for (const auto& row : rows) {
    auto* line = new QHBoxLayout;
    // The nullptr only pads the second row to six entries and is skipped; Button10 is added only
    // when the row has options.
    for (const char* n : row)
      if (n && (options || std::string(n) != "Button10"))
        line->addWidget(Bound(new QPushButton, n));
    top->addLayout(line);
  }
  AddCfgTools(top, model, this);

  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(false);
  // Stretch factor 1 gives the status text the bar's width, and its Ignored width policy keeps
  // long messages from widening the window.
  bar->addWidget(Bound(new TStatusText, "StatusBar1"), 1);
  top->addWidget(bar);

  // The hook captures this, so the destructor resets it. ShowInverse runs once now so the labels
  // match the model's inputs from the start.
  model.OnInverse = [this] { ShowInverse(); };
  ShowInverse();
}

TVek753cfg1::~TVek753cfg1() {
  editor_.OnInverse = nullptr;
}

// "NC" bold in the normal text colour, "no" grey.
void TVek753cfg1::ShowInverse() {
  ShowInversionFonts(this, editor_.Inputs);
}

}  // namespace vekui
