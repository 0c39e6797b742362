#pragma once
// Services the engine needs of the window that owns it (controller window or test terminal).

#include <QString>
#include <QStringList>

class TLinkReceiver;

// The raw-traffic view of a controller (response window); may not exist.
class TLnz2ResponseView {
 public:
  virtual ~TLnz2ResponseView() = default;
  virtual void AddText(const QString& Text) = 0;
  virtual void ShowReply(const QString& Text) = 0;
  virtual void ShowLines(const QStringList& Lines) = 0;
};

class TLnz2PsuOwner {
 public:
  virtual ~TLnz2PsuOwner() = default;
  // Receiver of the serial links' notifications.
  virtual TLinkReceiver* LinkReceiver() = 0;
  virtual void StartRefreshTimer() = 0;
  virtual void StopRefreshTimer() = 0;
  // Connection indicator: red during a link reset, lime otherwise.
  virtual void SetConnectionIndicator(bool Ok) = 0;
  virtual void SetOwnerEnabled(bool Enabled) = 0;
  virtual void Refresh() = 0;
  // The response window, or nullptr when none is open.
  virtual TLnz2ResponseView* ResponseView() = 0;
  // A network link did not open; Cause is the whole warning text. By default the warning box
  // is shown at once; an owner that reports connection failures itself keeps it for its report.
  virtual void LinkOpenFailed(const QString& Cause);
  // A link that was open has been lost (peer closed, port gone, no answer after the resets);
  // the engine has closed its links and logged it.
  virtual void LinkLostReported(const QString& Cause) { (void)Cause; }
};

// An owner that does nothing: for the test terminal's engine and for tests.
class TLnz2NullOwner : public TLnz2PsuOwner {
 public:
  TLinkReceiver* LinkReceiver() override { return nullptr; }
  void StartRefreshTimer() override {}
  void StopRefreshTimer() override {}
  void SetConnectionIndicator(bool) override {}
  void SetOwnerEnabled(bool) override {}
  void Refresh() override {}
  TLnz2ResponseView* ResponseView() override { return nullptr; }
};
