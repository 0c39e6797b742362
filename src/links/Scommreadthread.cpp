#include "links/Scommreadthread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "links/Lnz2_linkif.h"
#include "support/Vqs_handover.h"

namespace {
// Bytes fetched per read; each is still handled and reported one by one.
constexpr int kReadChunk = 256;
}  // namespace

TSCommRxState::TSCommRxState() : WakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TSCommRxState::~TSCommRxState() {
  if (WakeFd >= 0) ::close(WakeFd);
  if (FdToClose >= 0) ::close(FdToClose);
}

void TSCommRxState::RequestStop() {
  Stop = true;
  if (WakeFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(WakeFd, &one, sizeof one);
  }
}

bool TSCommRxState::EmptyIfFull() {
  std::lock_guard<std::mutex> g(BufferLock);
  if (RxLength <= kRxBufferSize - 2) return false;
  std::memset(RxBuffer, 0, sizeof RxBuffer);
  RxLength = 0;
  return true;
}

int TSCommRxState::StoreByte(unsigned char Byte) {
  std::lock_guard<std::mutex> g(BufferLock);
  RxBuffer[RxLength++] = static_cast<char>(Byte);
  return RxLength;
}

std::string TSCommRxState::Take() {
  std::lock_guard<std::mutex> g(BufferLock);
  std::string text(RxBuffer, ::strnlen(RxBuffer, sizeof RxBuffer));
  std::memset(RxBuffer, 0, sizeof RxBuffer);
  RxLength = 0;
  return text;
}

TReadThread::TReadThread(std::shared_ptr<TSCommRxState> State) : state_(std::move(State)) {
  // The body holds its own reference to the state and never touches this object, which a
  // link closing from inside a notification releases while the thread is still on its way out.
  thread_ = std::thread([st = state_] { Run(st); });
}

TReadThread::~TReadThread() {
  if (thread_.joinable()) {
    state_->RequestStop();
    thread_.join();
  }
}

bool TReadThread::WaitFor(int Ms) {
  std::unique_lock<std::mutex> g(state_->DoneLock);
  return state_->DoneCv.wait_for(g, std::chrono::milliseconds(Ms), [&] { return state_->Done.load(); });
}

bool TReadThread::Finished() {
  std::lock_guard<std::mutex> g(state_->DoneLock);
  return state_->Done.load();
}

void TReadThread::Detach() {
  if (thread_.joinable()) thread_.detach();
}

// Runs on the receive thread: hands one notification to the user-interface thread and waits for
// it. False when the link is closing (nothing was or will be delivered).
bool TReadThread::Notify(const std::shared_ptr<TSCommRxState>& St, int Kind, int Param) {
  if (St->Stop || !St->Receiver || !St->Notifier) return !St->Stop;
  std::shared_ptr<TSCommRxState> st = St;
  TsanHandOver(st.get());
  QMetaObject::invokeMethod(
      St->Notifier,
      [st, Kind, Param] {
        TsanTakeOver(st.get());
        // Close may have run since the call was queued: then nothing reaches the receiver.
        if (st->Stop) {
          TsanHandOver(st.get());
          return;
        }
        ++st->InNotify;
        ++*st->LinkDepth;
        switch (Kind) {
          case TSCommRxState::evChar: st->Receiver->LinkChar(Param, st->MessageId); break;
          case TSCommRxState::evLine: st->Receiver->LinkLine(Param, st->MessageId); break;
          case TSCommRxState::evOverflow: st->Receiver->LinkOverflow(st->MessageId); break;
          case TSCommRxState::evLost: st->Receiver->LinkLost(st->MessageId); break;
        }
        --*st->LinkDepth;
        --st->InNotify;
        TsanHandOver(st.get());
      },
      Qt::BlockingQueuedConnection);
  TsanTakeOver(st.get());
  return !St->Stop;
}

void TReadThread::Run(const std::shared_ptr<TSCommRxState>& St) {
  TSCommRxState* st = St.get();
  unsigned char chunk[kReadChunk];
  bool lost = false;
  while (!st->Stop) {
    // Wait for the port or for the stop request. Without the wake-up (no eventfd) the stop
    // request is seen at the next timed check instead.
    struct pollfd p[2] {};
    p[0].fd = st->Fd;
    p[0].events = POLLIN;
    p[1].fd = st->WakeFd;
    p[1].events = POLLIN;
    const int ready = st->WakeFd >= 0 ? ::poll(p, 2, 1000) : ::poll(p, 1, 100);
    if (st->Stop) break;
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      lost = true;
      break;
    }
    if (ready == 0) continue;
    if (p[0].revents & POLLNVAL) {
      lost = true;
      break;
    }
    if (p[0].revents & POLLIN) {
      const ssize_t n = ::read(st->Fd, chunk, sizeof chunk);
      if (n > 0) {
        const auto notify = [&St](int Kind, int Param) { return Notify(St, Kind, Param); };
        for (ssize_t i = 0; i < n && !st->Stop; ++i)
          if (!st->Receive(chunk[i], notify)) break;
        continue;
      }
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        lost = true;  // EIO, ENXIO, EBADF...: the device is gone
        break;
      }
    }
    // A hung-up line reads as empty at once and for ever: the port itself says it is gone.
    if (p[0].revents & (POLLHUP | POLLERR)) {
      lost = true;
      break;
    }
  }
  if (lost && !st->Stop) Notify(St, TSCommRxState::evLost, 0);
  {
    std::lock_guard<std::mutex> g(st->DoneLock);
    st->Done = true;
  }
  st->DoneCv.notify_all();
}
