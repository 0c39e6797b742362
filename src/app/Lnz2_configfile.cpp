/*
 * Moves the program's state to and from one section of a TDataStoreXml file. Every key goes
 * through T, so one walk serves both directions: with Load true, keys are read into a
 * TConfigTarget; with Load false, they are taken from it and then saved. The walk covers the main
 * placement, the log options, each controller's definition, beam, placement and remote-writes
 * flag, then KeepUpdated and ReconnectLostLinks. The placement helpers convert between widget
 * geometry and TWindowPlacement. TNormalGeometryKeeper stores the last normal geometry as a widget
 * property, so PlacementOf can report it while a document window is minimised or maximised.
 */
#include "app/Lnz2_configfile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include "support/Vqs_datastorexml.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_format.h"

namespace {

const QString kSection = QString::fromLatin1(kConfigSection);
// Dynamic property on the widget that holds the last normal-state QRect.
const char* const kNormalGeometryProperty = "lnz2NormalGeometry";

bool InNormalState(const QWidget* w) {
  return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Notes the window's geometry whenever it moves or changes size in the normal state.
class TNormalGeometryKeeper : public QObject {
 public:
  // Parented to the watched widget, so the keeper is deleted along with it. The geometry is
  // recorded at once, so the property exists before any event.
  explicit TNormalGeometryKeeper(QWidget* w) : QObject(w) {
    w->setProperty(kNormalGeometryProperty, w->geometry());
    w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::WindowStateChange) {
      auto* w = static_cast<QWidget*>(o);
      if (InNormalState(w)) w->setProperty(kNormalGeometryProperty, w->geometry());
    }
    // Returning false lets every event reach the widget unchanged.
    return false;
  }
};

// Returns the store's Transfer result. The callers below take a positive value to mean the key was
// transferred.
int T(bool Load, TDataStoreXml& s, TValueKind Kind, int Count, void* Data, const QString& Key) {
  return s.Transfer(Load, kSection, nullptr, Kind, Count, Data, Key);
}

}  // namespace

bool TransferPlacement(bool Load, TDataStoreXml& Store, TWindowPlacement& P, const QString& Prefix) {
  // With Prefix "wpl|" the keys read as "wpl|length" through "wpl|rcNormalPosition|bottom". Only
  // the last key's result is returned.
  T(Load, Store, vkHex32, 1, &P.length, Prefix + "length");
  T(Load, Store, vkHex32, 1, &P.flags, Prefix + "flags");
  T(Load, Store, vkHex32, 1, &P.showCmd, Prefix + "showCmd");
  T(Load, Store, vkInt32, 1, &P.ptMinX, Prefix + "ptMinPosition|x");
  T(Load, Store, vkInt32, 1, &P.ptMinY, Prefix + "ptMinPosition|y");
  T(Load, Store, vkInt32, 1, &P.ptMaxX, Prefix + "ptMaxPosition|x");
  T(Load, Store, vkInt32, 1, &P.ptMaxY, Prefix + "ptMaxPosition|y");
  T(Load, Store, vkInt32, 1, &P.left, Prefix + "rcNormalPosition|left");
  T(Load, Store, vkInt32, 1, &P.top, Prefix + "rcNormalPosition|top");
  T(Load, Store, vkInt32, 1, &P.right, Prefix + "rcNormalPosition|right");
  return T(Load, Store, vkInt32, 1, &P.bottom, Prefix + "rcNormalPosition|bottom") > 0;
}

void TransferDefinition(bool Load, TDataStoreXml& s, TCtrlDef& d, const QString& C) {
  T(Load, s, vkWideText, 256, d.FN, C + "FN");
  T(Load, s, vkText, 256, d.LongDescr, C + "LongDescr");
  T(Load, s, vkText, 32, d.ShortDescr, C + "ShortDescr");
  T(Load, s, vkText, 32, d.PSU1Name, C + "PSU1Name");
  T(Load, s, vkText, 32, d.PSU2Name, C + "PSU2Name");
  T(Load, s, vkInt32, 1, &d.CtrlType, C + "CtrlType");
  T(Load, s, vkInt16, 1, &d.RS232Mode, C + "RS232Mode");
  T(Load, s, vkInt16, 1, &d.ConnectType, C + "ConnectType");
  T(Load, s, vkText, 16, d.COM1, C + "COM1");
  T(Load, s, vkText, 16, d.COM2, C + "COM2");
  // BaudRate and, further down, PollDelay are two-element arrays moved as one key.
  T(Load, s, vkInt32, 2, d.BaudRate, C + "BaudRate");
  T(Load, s, vkText, 32, d.IP, C + "IP");
  T(Load, s, vkInt32, 1, &d.IPPort, C + "IPPort");
  T(Load, s, vkDouble, 1, &d.SlewRate, C + "SlewRate");
  // A slew rate that reads as zero becomes 5.0, so zero never survives a load.
  if (Load && d.SlewRate == 0) d.SlewRate = 5.0;
  T(Load, s, vkDouble, 1, &d.iMin, C + "iMin");
  T(Load, s, vkDouble, 1, &d.iMax, C + "iMax");
  T(Load, s, vkHex32, 1, &d.dwMin, C + "dwMin");
  T(Load, s, vkHex32, 1, &d.dwMax, C + "dwMax");
  T(Load, s, vkInt32, 1, &d.ReadDelay, C + "ReadDelay");
  T(Load, s, vkBool, 1, &d.ConnectOnStartup, C + "ConnectOnStartup");
  T(Load, s, vkInt32, 2, d.PollDelay, C + "PollDelay");
  T(Load, s, vkDouble, 1, &d.MeV, C + "MeV");
  T(Load, s, vkDouble, 1, &d.ionA, C + "ionA");
  T(Load, s, vkDouble, 1, &d.ionQ, C + "ionQ");
  T(Load, s, vkDouble, 1, &d.VoltLimit, C + "VoltLimit");
  T(Load, s, vkBool, 1, &d.ZeroBeforeDisconnect, C + "ZeroBeforeDisconnect");
  T(Load, s, vkBool, 1, &d.AstigIsAmps, C + "AstigIsAmps");
  T(Load, s, vkInt32, 1, &d.ControlStyle, C + "ControlStyle");
  // The 16-bit field travels as a 32-bit integer.
  int32_t polling = d.PollingMode;
  T(Load, s, vkInt32, 1, &polling, C + "PollingMode");
  // On load the 32-bit value is truncated to 16 bits.
  if (Load) d.PollingMode = static_cast<int16_t>(polling);
}

bool TransferConfiguration(bool Load, const QString& FileName, TConfigTarget& t) {
  TDataStoreXml store(FileName, QString::fromLatin1(kConfigRoot));
  // An unreadable configuration is reported when it is read, not at the first save: the
  // operator then knows why the controllers are missing and where the old file went.
  if (Load && store.FileWasUnreadable()) {
    QString why;
    if (!store.SetAsideUnreadable(&why))
      ShowMessageDlg(QStringLiteral("The file ") + FileName + QStringLiteral(" could not be read ") + why, mtWarning, mbOK, 0);
  }

  // When saving, the placement comes from the target; when loading, it starts empty and is filled
  // by the read.
  TWindowPlacement p = Load ? TWindowPlacement{} : t.MainPlacement();
  TransferPlacement(Load, store, p, "wpl|");
  if (Load) t.ApplyMainPlacement(p);

  // The operation log is written unless the operator turned it off: a file without the key
  // (written before the key existed, or spoilt) does not switch it off.
  if (T(Load, store, vkBool, 1, &t.CreateLogFileFlag(), "LogFile|Use") < 0 && Load) t.CreateLogFileFlag() = true;
  bool logOpen = Load ? false : t.LogWindowOpen();
  // When loading, this flag decides whether the log placement keys are read and the log started.
  // When saving, those keys are written only while the log window is open.
  T(Load, store, vkBool, 1, &logOpen, "LogFile|Open");
  if (logOpen) {
    TWindowPlacement lp = Load ? TWindowPlacement{} : t.LogPlacement();
    TransferPlacement(Load, store, lp, "LogFile|wpl|");
    if (Load) {
      // The log must exist before its placement can be applied.
      t.StartLog();
      t.ApplyLogPlacement(lp);
    }
  }

  int32_t n = Load ? 0 : t.ControllerCount();
  T(Load, store, vkInt32, 1, &n, "Controllers|Count");
  // Existing controllers go before the first definition is read, so loading never appends to old
  // windows.
  if (Load) t.ClearControllers();
  // A damaged count must not make thousands of windows; no installation drives that many lenses.
  constexpr int32_t kMaxControllers = 999;
  // For example, a stored count of 5000 loads 999 controllers. A negative count loads none.
  if (n > kMaxControllers) n = kMaxControllers;
  for (int32_t i = 0; i < n; ++i) {
    // For example, i = 7 gives "Controllers|Ctrl007|".
    const QString c = "Controllers|Ctrl" + FormatIntDigits(i, 3) + "|";
    TCtrlDef d{};
    if (!Load) d = t.ControllerDefinition(i);
    TransferDefinition(Load, store, d, c);
    int w = i;
    // When loading, the index AddController returns addresses the beam, placement and
    // remote-writes calls that follow; when saving, it is i.
    if (Load) w = t.AddController(d);

    TBeam beam = Load ? TBeam{} : t.ControllerBeam(w);
    T(Load, store, vkDouble, 1, &beam.MeV, c + "beam|MeV");
    T(Load, store, vkDouble, 1, &beam.ionA, c + "beam|ionA");
    T(Load, store, vkDouble, 1, &beam.ionQ, c + "beam|ionQ");
    if (Load) t.SetControllerBeam(w, beam);

    TWindowPlacement wp = Load ? TWindowPlacement{} : t.ControllerPlacement(w);
    TransferPlacement(Load, store, wp, c + "wpl|");
    if (Load) t.ApplyControllerPlacement(w, wp);

    // A target that returns nullptr skips the key entirely, in both directions.
    if (bool* remote = t.ControllerRemoteWrites(w)) {
      bool value = Load ? false : *remote;
      if (T(Load, store, vkBool, 1, &value, c + "RemoteWrites") <= 0) value = false;
      if (Load) *remote = value;
    }
  }

  // The return value reflects only this key, not the keys before it.
  const bool last = T(Load, store, vkBool, 1, &t.KeepUpdatedFlag(), "KeepUpdated") > 0;
  // Not known to earlier builds: they ignore it, and a file they wrote keeps it on.
  if (bool* reconnect = t.ReconnectLostLinksFlag()) {
    bool value = Load ? true : *reconnect;
    // A missing key loads as on.
    if (T(Load, store, vkBool, 1, &value, QStringLiteral("ReconnectLostLinks")) <= 0) value = true;
    if (Load) *reconnect = value;
  }
  // Only saving writes the file; loading never writes back.
  if (!Load) store.Save();
  return last;
}

TWindowPlacement PlacementOf(const QWidget* w) {
  TWindowPlacement p;
  p.length = kPlacementLength;
  p.showCmd = w->isMinimized() ? 2 : w->isMaximized() ? 3 : 1;
  // For document windows the kept property, set below, takes precedence.
  QRect r = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  const QVariant kept = w->property(kNormalGeometryProperty);
  if (!w->isWindow() && kept.isValid() && kept.toRect().isValid()) r = kept.toRect();
  p.left = r.left();
  p.top = r.top();
  // Right and bottom are exclusive: left 10 and width 300 give right 310.
  p.right = r.left() + r.width();
  p.bottom = r.top() + r.height();
  // Minimised and maximised positions are not tracked and are written as -1.
  p.ptMinX = p.ptMinY = p.ptMaxX = p.ptMaxY = -1;
  return p;
}

bool PlacementIsPlausible(const TWindowPlacement& p) {
  if (p.length != kPlacementLength) return false;
  for (const int64_t v : {int64_t{p.left}, int64_t{p.top}, int64_t{p.right}, int64_t{p.bottom}})
    if (v < -kPlacementLimit || v > kPlacementLimit) return false;
  return true;
}

void ApplyPlacement(QWidget* w, const TWindowPlacement& p) {
  if (!PlacementIsPlausible(p)) return;
  // The rectangle is the normal place: set it in the normal state, then minimise or maximise.
  if (!InNormalState(w)) w->showNormal();
  // The 64-bit subtraction cannot overflow. A width or height of zero or less skips the geometry,
  // but the state is still applied.
  const int64_t width = int64_t{p.right} - p.left, height = int64_t{p.bottom} - p.top;
  if (width > 0 && height > 0)
    w->setGeometry(p.left, p.top, static_cast<int>(width), static_cast<int>(height));
  if (p.showCmd == 2) w->showMinimized();
  else if (p.showCmd == 3) w->showMaximized();
}

void ApplyFramePlacement(QWidget* w, const TWindowPlacement& p) {
  if (!PlacementIsPlausible(p)) return;
  // A place saved on a larger or another screen must not put the frame out of reach.
  const QRect stored(QPoint(p.left, p.top), QPoint(p.right - 1, p.bottom - 1));
  bool visible = false;
  for (const QScreen* screen : QGuiApplication::screens()) visible |= screen->availableGeometry().intersects(stored);
  TWindowPlacement q = p;
  // Setting right to left gives a width of zero, so ApplyPlacement skips setGeometry.
  if (!visible) q.right = q.left;  // keep the toolkit's place, apply only the state
  ApplyPlacement(w, q);
}

void KeepNormalGeometry(QWidget* w) {
  // The property, set by the keeper's constructor, marks a widget that already has a keeper, so
  // each widget gets at most one. A null widget is ignored.
  if (w && !w->property(kNormalGeometryProperty).isValid()) new TNormalGeometryKeeper(w);
}
