#include "links/Scommmain.h"

// Placeholder until the termios link lands: a port that never opens.
TSComm::TSComm(TLinkReceiver* Owner, bool NoReceiveThread) : owner_(Owner), noReceiveThread_(NoReceiveThread || !Owner) {}
TSComm::~TSComm() { Close(); }
bool TSComm::Open(const QString&, int) { return false; }
bool TSComm::Close() { isOpen_ = false; return true; }
bool TSComm::Write(const std::string&) { return false; }
int TSComm::WriteAndRead(const std::string&, char* Buffer, int Size) {
  if (Buffer && Size > 0) Buffer[0] = 0;
  return 0;
}
std::string TSComm::TakeReceived() { return {}; }

std::unique_ptr<TSerialLink> MakeSerialLink(TLinkReceiver* Receiver, int MessageId, bool WithThread) {
  auto link = std::make_unique<TSComm>(Receiver, !WithThread);
  link->MessageId = MessageId;
  return link;
}
