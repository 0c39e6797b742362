#pragma once
// One serial port link (8N1, no flow control) with an optional receive thread.

#include "links/Lnz2_linkif.h"

class TSComm : public TSerialLink {
 public:
  TSComm(TLinkReceiver* Owner, bool NoReceiveThread);
  ~TSComm() override;
  bool Open(const QString& PortName, int Baud) override;
  bool Close() override;
  bool IsOpen() const override { return isOpen_; }
  bool Write(const std::string& Bytes) override;
  int WriteAndRead(const std::string& Bytes, char* Buffer, int Size) override;
  std::string TakeReceived() override;
  void SetWriteReadPause(int Ms) override { WriteReadPause = Ms; }

  int MessageId = 0;
  int WriteReadPause = 100;

 private:
  TLinkReceiver* owner_;
  bool noReceiveThread_;
  bool isOpen_ = false;
};
