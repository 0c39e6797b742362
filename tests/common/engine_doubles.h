#pragma once
// Stand-ins for what surrounds the controller engine: a steppable clock, serial and network
// links that record what was sent and answer from a script, an owner window that counts what the
// engine asked of it, and a capture of the operation log's lines.

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "control/Lnz2_clock.h"
#include "control/Lnz2_owner.h"
#include "links/Lnz2_linkif.h"
#include "support/Vqs_proglog.h"

class TTestClock : public TLnz2Clock {
 public:
  int64_t NowMs() override { return Now; }
  void SleepMs(int Ms) override {
    Now += Ms;
    Slept += Ms;
  }
  int64_t Now = 100000;
  int64_t Slept = 0;
};

// What one fake serial port saw and will answer; kept by the test, shared with the link object
// so it outlives the engine's release of the link.
struct TFakePort {
  bool OpenResult = true;
  QString OpenedName;
  int OpenedBaud = 0;
  bool Open = false;
  bool WithThread = false;
  int Pause = -1;
  std::vector<std::string> Written;
  std::deque<std::string> Replies;  // answers to WriteAndRead, in order; empty = silence
  std::string Received;             // what TakeReceived hands out
  int Opens = 0;
  int Closes = 0;
  bool Gone = false;    // the device has vanished: every exchange fails
  bool Failed = false;  // an exchange failed since the last open
};

class TFakeSerialLink : public TSerialLink {
 public:
  explicit TFakeSerialLink(std::shared_ptr<TFakePort> Port) : port_(std::move(Port)) {}
  bool Open(const QString& Name, int Baud) override;
  bool Close() override;
  bool IsOpen() const override { return port_->Open; }
  bool Write(const std::string& Bytes) override;
  int WriteAndRead(const std::string& Bytes, char* Buffer, int Size) override;
  std::string TakeReceived() override;
  void SetWriteReadPause(int Ms) override { port_->Pause = Ms; }
  bool Failed() const override { return port_->Failed; }

 private:
  std::shared_ptr<TFakePort> port_;
};

// A factory for the engine that hands out links bound to Ports[0] and Ports[1].
struct TFakeSerialPorts {
  std::shared_ptr<TFakePort> Ports[2] = {std::make_shared<TFakePort>(), std::make_shared<TFakePort>()};
  TSerialLinkFactory Factory();
};

class TFakeNetLink : public TNetLink {
 public:
  void SetHost(const QString& h) override { Host = h; }
  void SetPort(uint16_t p) override { Port = p; }
  bool Connect(QString& Error) override;
  void Disconnect() override { IsUp = false; ++Disconnects; }
  bool Connected() const override { return IsUp; }
  bool WriteLn(const std::string& Text) override;

  QString Host;
  uint16_t Port = 0;
  bool ConnectResult = true;
  QString ConnectError = "Connection refused";
  bool IsUp = false;
  int Disconnects = 0;
  std::vector<std::string> Lines;
};

class TRecordingOwner : public TLnz2PsuOwner, public TLnz2ResponseView {
 public:
  TLinkReceiver* LinkReceiver() override { return nullptr; }
  void StartRefreshTimer() override { ++TimerStarts; TimerRunning = true; }
  void StopRefreshTimer() override { ++TimerStops; TimerRunning = false; }
  void SetConnectionIndicator(bool Ok) override { Indicator << (Ok ? "lime" : "red"); }
  void SetOwnerEnabled(bool Enabled) override { EnabledCalls << Enabled; }
  void Refresh() override { ++Refreshes; }
  TLnz2ResponseView* ResponseView() override { return HasResponseView ? this : nullptr; }
  void AddText(const QString& Text) override { Traffic << "add:" + Text; }
  void ShowReply(const QString& Text) override { Traffic << "reply:" + Text; }
  void ShowLines(const QStringList& Lines) override { Traffic << "lines:" + Lines.join('|'); }
  void LinkLostReported(const QString& Cause) override { Losses << Cause; }

  int TimerStarts = 0, TimerStops = 0, Refreshes = 0;
  bool TimerRunning = false;
  bool HasResponseView = false;
  QStringList Indicator, Traffic, Losses;
  QList<bool> EnabledCalls;
};

// Captures LogLine/AnnounceLine while alive.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  QStringList Lines;
  QStringList Announced;

 private:
  TLogSink previous_;
};
