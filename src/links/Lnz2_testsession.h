#pragma once
// What the connection test terminal does, without its widgets: it opens one link of a
// controller definition through a private engine and exchanges typed commands on that link,
// turning each exchange into the terminal's lines with the time of day.
//
// The test works on the link under test alone: one port of a two-port family can be tried
// without the other, and serial replies are read in the same call whatever the definition's
// receive mode is. A port held by a connected controller (or another program) is reported as
// such and left to its holder.

#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>
#include <string>

#include "control/Lnz2_ctrldef.h"
#include "control/Lnz2_owner.h"
#include "links/Lnz2_linkif.h"

class TLnz2Clock;
class TLnz2PsuCtrl;

class TLnz2TestSession : private TLnz2NullOwner {
 public:
  // Link: 0 for link 1, 1 for link 2. The definition is copied, so the test can change nothing
  // in the record being edited. Socket: the terminal's network client (not owned).
  TLnz2TestSession(const TCtrlDef& Definition, int Link, TNetLink* Socket);
  ~TLnz2TestSession() override;
  TLnz2TestSession(const TLnz2TestSession&) = delete;
  TLnz2TestSession& operator=(const TLnz2TestSession&) = delete;

  // The terminal's caption for a definition and link.
  static QString Caption(const TCtrlDef& Definition, int Link);

  // Test seams, set before Open.
  void SetSerialLinkFactory(TSerialLinkFactory Factory) { factory_ = std::move(Factory); }
  void SetClock(TLnz2Clock* Clock) { clock_ = Clock; }
  std::function<QTime()> Now = [] { return QTime::currentTime(); };

  // Creates the engine and opens the link. When it does not open, the engine is released at
  // once and every send does nothing.
  bool Open();
  // "Connection OK", or why the link is not open.
  QString Status() const { return status_; }
  bool HasEngine() const { return engine_ != nullptr; }
  TLnz2PsuCtrl* Engine() const { return engine_.get(); }
  // 1 for link 1, 2 for link 2.
  int Selector() const { return link_ + 1; }
  const TCtrlDef& Definition() const { return def_; }

  // Sends Text once (CR LF already added when wanted) and returns the lines for the terminal:
  // the reply lines with the time of day, or the reconnect rounds of an unanswered serial
  // command. Network replies come later, through DataLines.
  QStringList SendOnce(const std::string& Text);
  // The terminal's lines for one network delivery: the time of day, the text, an empty line.
  QStringList DataLines(const std::string& Data) const;
  // The network peer closed the connection: the link is closed and the line saying so returned.
  QStringList PeerClosed();
  // Closes the link and releases the engine (safe to call twice).
  void Close();

  static const QString kStatusOk;
  static const QString kStatusFailed;
  static QString StatusInUse(const QString& Port);

 private:
  QString PortName() const;
  QString Stamp(const QTime& T) const;

  TCtrlDef def_;
  int link_;
  TNetLink* socket_;
  TSerialLinkFactory factory_;
  TLnz2Clock* clock_ = nullptr;
  std::unique_ptr<TLnz2PsuCtrl> engine_;
  QString status_;
};
