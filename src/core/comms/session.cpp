/*
 * Keeps the link settings of one port window in field objects (the built-in ones or the window's
 * own after Bind) and uses them to open and close a serial port or a socket over an IPortLink.
 * Tables of member pointers pair each field with its key in cLinkKeys, so resetting, reading and
 * writing the settings file walk the same order. Connect sets the ticked flag and hands the
 * connect flow hooks that read the settings late, lock the transport page and untick on failure.
 * Disconnect clears the flag, closes whatever is open, unlocks the page and fires Unticked only
 * when the box was ticked. The untick handler given to the link holds a shared alive flag, so a
 * link that outlives the session calls into nothing.
 */
#include "comms/session.h"

#include <cstdlib>
#include <iterator>

#include "common/basics.h"
#include "common/errors.h"
#include "comms/linksettings.h"
#include "comms/portlist.h"

namespace vek {

namespace {

// The settings fields in the order of their keys in cLinkKeys: the port's text and the two
// list indexes, then the numeric fields.
constexpr IListField* tLinkFields::*kListOrder[] = {&tLinkFields::Speed, &tLinkFields::Format};
// The labelled fields in key order after the port and the two lists; a field added here needs its
// key in cLinkKeys at the same position.
constexpr ILabelledField* tLinkFields::*kFieldOrder[] = {
    &tLinkFields::Node,    &tLinkFields::TmoLow, &tLinkFields::BlnLow,  &tLinkFields::TmoHigh,
    &tLinkFields::BlnHigh, &tLinkFields::NetIp,  &tLinkFields::NetPort, &tLinkFields::NetNode,
    &tLinkFields::NetTmo,  &tLinkFields::NetBln, &tLinkFields::Silence,
};
// The port's key plus one key per list fill exactly the first cLinkFieldKeys keys.
static_assert(1 + std::size(kListOrder) == cLinkFieldKeys);
// Every remaining key has exactly one labelled field, so the settings loops can index cLinkKeys
// without a bounds check.
static_assert(std::size(kFieldOrder) == cLinkKeys.size() - cLinkFieldKeys);

// A list index from its settings text; one that is not a number or not in the list gives the
// first-start index.
void SetListIndex(IListField& f, const std::string& text, const char* def) {
  int32_t i = 0;
  // Example: a stored "7" for a list of 5 items is out of range, so the index becomes the number
  // in the key's default text.
  if (!TryStrToInt(text, i) || i < 0 || i >= int32_t(f.Items().size())) i = std::atoi(def);
  f.SetIndex(i);
}

}  // namespace

TLinkSession::TLinkSession() {
  // Brace order must follow the member order of tLinkFields; each entry starts out pointing at the
  // matching built-in field.
  fields_ = {&transport_, &port_,    &speed_, &format_,  &node_,    &tmoLow_, &blnLow_,
             &tmoHigh_,   &blnHigh_, &netIp_, &netPort_, &netNode_, &netTmo_, &netBln_,
             &silence_};
  // Runs after all built-in fields exist, giving every field its first-start value.
  ResetSettings();
}

// Delegates so the fields are set up and reset before the owned link is attached.
TLinkSession::TLinkSession(TModMaster& master) : TLinkSession() {
  own_ = std::make_unique<TMasterLink>(master);
  SetLink(own_.get());
}

TLinkSession::~TLinkSession() {
  // A link set from outside may be gone already: its handler only finds the session gone.
  *alive_ = false;
  // own_ is destroyed after this body; clearing its handler first stops it from calling back into
  // a half-destroyed session.
  if (own_) own_->SetOnUntick(nullptr);
}

void TLinkSession::SetLink(IPortLink* link) {
  // The previous link loses its handler so it can no longer untick this session.
  if (link_) link_->SetOnUntick(nullptr);
  link_ = link;
  if (link_) {
    // The lambda copies the shared alive flag, not a reference, so the flag stays readable after
    // the session is gone.
    link_->SetOnUntick([this, alive = alive_] {
      if (*alive) Untick();
    });
    // A new link learns which page is showing right away.
    ApplyTransport();
  }
}

IPortLink& TLinkSession::LinkOrRaise() {
  if (!link_) throw EVekError("No Modbus master in this build");
  return *link_;
}

std::vector<std::string> TLinkSession::SpeedItems() {
  std::vector<std::string> v;
  for (const TSpeedRow& r : cSpeeds) v.push_back(std::to_string(r.bps));
  return v;
}

std::vector<std::string> TLinkSession::FormatItems() {
  std::vector<std::string> v;
  for (const TFormatRow& r : cFormats) v.push_back(r.name);
  return v;
}

void TLinkSession::Bind(const tLinkFields& f) {
  // A null source keeps the field bound now, so a window can replace only some of the fields.
  const auto take = [](auto*& dst, auto* src) {
    if (src) dst = src;
  };
  take(fields_.Transport, f.Transport);
  take(fields_.Port, f.Port);
  take(fields_.Speed, f.Speed);
  take(fields_.Format, f.Format);
  take(fields_.Node, f.Node);
  take(fields_.TmoLow, f.TmoLow);
  take(fields_.BlnLow, f.BlnLow);
  take(fields_.TmoHigh, f.TmoHigh);
  take(fields_.BlnHigh, f.BlnHigh);
  take(fields_.NetIp, f.NetIp);
  take(fields_.NetPort, f.NetPort);
  take(fields_.NetNode, f.NetNode);
  take(fields_.NetTmo, f.NetTmo);
  take(fields_.NetBln, f.NetBln);
  take(fields_.Silence, f.Silence);
}

void TLinkSession::SelectSerial() {
  // Index 0 is the "Comm/Usb" page and 1 the "Network" page, matching IsNetwork.
  fields_.Transport->SetIndex(0);
  ApplyTransport();
}

void TLinkSession::SelectNetwork() {
  fields_.Transport->SetIndex(1);
  ApplyTransport();
}

void TLinkSession::ApplyTransport() {
  if (link_) link_->SetNetwork(IsNetwork());
}

bool TLinkSession::IsOpen() const {
  // An open port does not count while the box is unticked.
  if (!ticked_ || !link_) return false;
  return IsNetwork() ? link_->NetOpn() : link_->IsOpen();
}

void TLinkSession::Connect() {
  // Already open: nothing to do; otherwise a missing link raises before any state changes.
  if (IsOpen()) return;
  IPortLink& link = LinkOrRaise();
  if (IsNetwork())
    ConnectNetwork(link);
  else
    ConnectSerial(link);
}

TSerialSettings TLinkSession::SerialSettings() {
  return ReadSerialSettings(Port(), SpeedIndex(), FormatIndex(), *fields_.Node, *fields_.TmoLow,
                            *fields_.BlnLow, *fields_.TmoHigh, *fields_.BlnHigh,
                            *fields_.Silence);
}

TNetSettings TLinkSession::NetSettings() {
  return ReadNetSettings(*fields_.NetIp, *fields_.NetPort, *fields_.NetNode, *fields_.NetTmo,
                         *fields_.NetBln);
}

void TLinkSession::ConnectSerial(IPortLink& link) {
  // Set before the flow runs so the notOpen hook's Untick reaches Disconnect, and devNam_ names
  // the port even when the open fails.
  ticked_ = true;
  devNam_ = Port();
  TSerialConnectHooks h;
  // The settings are read only when the flow asks, so a validation refusal happens inside the
  // flow.
  h.read = [this] { return SerialSettings(); };
  h.opened = [this] {
    ShowLink();
    Lock(true);
  };
  h.notOpen = [this] { Untick(); };
  ConnectSerialLink(link, link.Report(), devNam_, h);
}

void TLinkSession::ConnectNetwork(IPortLink& link) {
  ticked_ = true;
  TNetConnectHooks h;
  h.read = [this] { return NetSettings(); };
  h.connecting = [this](const TNetSettings& s) {
    devNam_ = s.ip + ":" + std::to_string(s.port);
    Lock(true);
  };
  // Gives up when the box was unticked during the wait or the window's Cancelled handler says so.
  h.cancelled = [this] { return !ticked_ || (Cancelled && Cancelled()); };
  h.notOpen = [this] { Untick(); };
  ConnectNetLink(link, link.Report(), h);
}

void TLinkSession::Disconnect() {
  // Remembers the ticked state so Unticked fires only for a real tick-to-untick change.
  const bool was = ticked_;
  ticked_ = false;
  if (link_) {
    const bool network = IsNetwork();
    // States are sampled before SetNetOpn(false) changes them.
    const bool sock = link_->SocketOpen();
    const bool ser = link_->IsOpen();
    link_->SetNetOpn(false);
    // The socket is torn down when open, or after a ticked network attempt whose connect may not
    // have finished.
    if (sock || (was && network)) link_->DisconnectTcp();
    // The box on the "Comm/Usb" page: also after an open that failed, the link shows closed.
    if (ser || (was && !network)) {
      link_->CloseSerial();
      ShowLink();
      // Runs up to three rounds of pending events through the pump; without a pump this does
      // nothing.
      for (int i = 0; i < 3; ++i) ProcessEvents();
    }
  }
  // The transport page is freed on every Disconnect, ticked or not.
  Lock(false);
  if (was && Unticked) Unticked();
}

void TLinkSession::Untick() {
  // Disconnects only when there is something to undo, so a stray untick from the link is harmless.
  if (ticked_ || (link_ && (link_->IsOpen() || link_->SocketOpen()))) Disconnect();
}

void TLinkSession::ShowLink() {
  // The window's status handler takes the text; only without one does it go to the report's log.
  const std::string t = ComText();
  if (OnStatus)
    OnStatus(t);
  else if (IReport* r = Report())
    r->Log(t);
}

void TLinkSession::Lock(bool on) {
  if (OnLocked) OnLocked(on);
}

std::vector<std::string> TLinkSession::RefreshPorts() {
  if (IReport* r = Report()) r->Mesaj("Searcing COM ports");
  std::vector<std::string> names;
  try {
    RefreshComPorts(names, SysTty, DevDir);
  } catch (...) {
    // RefreshComPorts can raise after filling names with the fall-back ports; the list is set
    // before rethrowing so one can still be picked by hand.
    fields_.Port->SetItems(names);  // the fall-back names, to pick one by hand
    throw;
  }
  fields_.Port->SetItems(names);
  return names;
}

void TLinkSession::SetSerial(const std::string& port, int32_t baud, const std::string& format) {
  // Both values are checked before any field changes, so a bad speed or format leaves the port,
  // speed and format as they were.
  const int32_t s = SpeedIndexOf(baud);
  if (s < 0) throw EVekError("Invalid speed " + std::to_string(baud));
  const int32_t f = FormatIndexOf(format);
  if (f < 0) throw EVekError("Invalid frame format " + format);
  fields_.Port->SetText(port);
  fields_.Speed->SetIndex(s);
  fields_.Format->SetIndex(f);
}

void TLinkSession::ResetSettings() {
  // Key 0 is the port's text, keys 1 and 2 hold list indexes as numeric text, the rest are plain
  // texts.
  fields_.Port->SetText(cLinkKeys[0].def);
  for (size_t i = 0; i < std::size(kListOrder); ++i)
    (fields_.*kListOrder[i])->SetIndex(std::atoi(cLinkKeys[1 + i].def));
  for (size_t i = 0; i < std::size(kFieldOrder); ++i)
    (fields_.*kFieldOrder[i])->SetText(cLinkKeys[cLinkFieldKeys + i].def);
}

void TLinkSession::ReadSettings(const TIniFile& ini, const std::string& section) {
  fields_.Port->SetText(ini.ReadString(section, cLinkKeys[0].key, cLinkKeys[0].def));
  for (size_t i = 0; i < std::size(kListOrder); ++i) {
    const TLinkKey& k = cLinkKeys[1 + i];
    // A stored index that is unusable falls back to the key's default instead of leaving the list
    // unset.
    SetListIndex(*(fields_.*kListOrder[i]), ini.ReadString(section, k.key, k.def), k.def);
  }
  for (size_t i = 0; i < std::size(kFieldOrder); ++i) {
    const TLinkKey& k = cLinkKeys[cLinkFieldKeys + i];
    (fields_.*kFieldOrder[i])->SetText(ini.ReadString(section, k.key, k.def));
  }
}

void TLinkSession::WriteSettings(TIniFile& ini, const std::string& section) const {
  // Indexes are written as integers, which ReadSettings parses back through SetListIndex.
  ini.WriteString(section, cLinkKeys[0].key, Port());
  for (size_t i = 0; i < std::size(kListOrder); ++i)
    ini.WriteInteger(section, cLinkKeys[1 + i].key, (fields_.*kListOrder[i])->Index());
  for (size_t i = 0; i < std::size(kFieldOrder); ++i)
    ini.WriteString(section, cLinkKeys[cLinkFieldKeys + i].key, (fields_.*kFieldOrder[i])->Text());
}

std::string TLinkSession::ComText() const {
  std::string t;
  if (IsNetwork()) {
    t = fields_.NetIp->Text() + ":" + fields_.NetPort->Text() + ", Id=" + fields_.NetNode->Text() +
        (link_ && link_->NetOpn() ? ", Online" : ", Offline");
  } else {
    const std::string port = Port();
    // With no port chosen the description is just "COM" plus the open state, e.g. "COM Closed".
    if (port.empty())
      t = "COM";
    else
      t = port + ", " + fields_.Speed->Text() + ", " + fields_.Format->Text() +
          ", Id=" + fields_.Node->Text();
    t += link_ && link_->IsOpen() ? " Open" : " Closed";
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == ',')) t.pop_back();
  return t;
}

}  // namespace vek
