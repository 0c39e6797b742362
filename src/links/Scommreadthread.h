#pragma once
// The serial link's receive thread and the state it shares with the link.
//
// The thread reads the port and hands every byte, line end and overflow to the link's receiver
// on the user-interface thread, waiting for each call (a blocking queued call through the
// link's notifier object). Whatever the thread needs lives in TSCommRxState, held by both sides
// through a shared pointer, so a link released from inside one of its own notifications leaves
// the thread nothing dangling to touch on its way out.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QObject;
class TLinkReceiver;

// Size of the receive buffer; it always keeps a terminating zero byte.
constexpr int kRxBufferSize = 2048;

struct TSCommRxState {
  TSCommRxState();
  ~TSCommRxState();
  TSCommRxState(const TSCommRxState&) = delete;
  TSCommRxState& operator=(const TSCommRxState&) = delete;
  // Sets Stop and wakes the thread.
  void RequestStop();
  int Fd = -1;
  // A port the link left to the thread to close: closed with this state, once the thread ended.
  int FdToClose = -1;
  TLinkReceiver* Receiver = nullptr;
  int MessageId = 0;
  unsigned char Terminator = 10;
  // Lives in the user-interface thread; the notifications are queued to it.
  QObject* Notifier = nullptr;

  // Set by Close: the thread ends at its next check and undelivered notifications are dropped.
  std::atomic<bool> Stop{false};
  // Readable once the link asks the thread to stop, so a thread waiting on a silent port ends
  // at once instead of at its next timed check (the closing side waits for it).
  int WakeFd = -1;
  // Depth of notifications of this link running on the user-interface thread right now
  // (touched on that thread only).
  int InNotify = 0;
  // The same, counted over every opening of the link (shared by the states of one link): the
  // link must not delete its notifier while a call dispatched through it is still running.
  std::shared_ptr<int> LinkDepth = std::make_shared<int>(0);

  std::mutex BufferLock;
  char RxBuffer[kRxBufferSize] = {};
  int RxLength = 0;

  std::mutex DoneLock;
  std::condition_variable DoneCv;
  std::atomic<bool> Done{false};  // atomic: read by the waiting side inside the wait, too

  // Empties a full buffer (one that cannot take another byte and keep its terminating zero);
  // returns whether it did.
  bool EmptyIfFull();
  // Stores one received byte (the buffer has room); returns the length after storing.
  int StoreByte(unsigned char Byte);
  std::string Take();

  // What one received byte sets off, in this order: an overflow notice when the buffer was full
  // (it has been emptied, and the byte is not stored yet: it starts the next chunk instead of
  // leaving with this one), the byte itself once stored, and the line end when it is the
  // terminator (with the length collected). Notify(kind, param) returns false when the link is
  // closing; then so does this, and the byte's later notices are dropped.
  enum TEvent { evChar, evLine, evOverflow, evLost };
  template <class F>
  bool Receive(unsigned char Byte, F&& Notify) {
    if (EmptyIfFull() && !Notify(evOverflow, 0)) return false;
    const int length = StoreByte(Byte);
    if (!Notify(evChar, static_cast<int>(static_cast<signed char>(Byte)))) return false;
    if (Byte == Terminator && !Notify(evLine, length)) return false;
    return true;
  }
};

class TReadThread {
 public:
  explicit TReadThread(std::shared_ptr<TSCommRxState> State);
  // Joins the thread unless it was detached; call Terminate first.
  ~TReadThread();
  TReadThread(const TReadThread&) = delete;
  TReadThread& operator=(const TReadThread&) = delete;

  void Terminate() { state_->RequestStop(); }
  // Waits up to Ms for the thread body to end; true when it has ended.
  bool WaitFor(int Ms);
  bool Finished();
  // Lets the thread finish on its own (used when the link closes from inside one of its
  // notifications, while the thread is still waiting for that call to return).
  void Detach();

 private:
  static void Run(const std::shared_ptr<TSCommRxState>& St);
  static bool Notify(const std::shared_ptr<TSCommRxState>& St, int Kind, int Param);

  std::shared_ptr<TSCommRxState> state_;
  std::thread thread_;
};
