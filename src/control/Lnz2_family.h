#pragma once
// One hardware family's command set, called by the engine at its fixed points. Each family
// lives in a file of its own; the engine chooses the family once and holds no family switch.

#include <memory>
#include <string>

class TLnz2PsuCtrl;

class TLnz2Family {
 public:
  virtual ~TLnz2Family() = default;
  // Link selector the family needs: 1 (one link carries both supplies) or 3 (two links).
  virtual int NeededLinks() const = 0;
  // A queued command for supply i waits while that supply's output is off.
  virtual bool QueueWaitsForOutput() const { return false; }
  // A queued command for supply i waits while that supply ramps. Families whose ramp is judged
  // from the read-back against the demand say no: the new demand itself makes the supply look
  // ramping, so its command would wait for a ramp that only the command can start.
  virtual bool QueueWaitsWhileRamping() const { return true; }
  // Queued commands go out on the supply's own link (link i + 1) instead of link 1.
  virtual bool SendsOnOwnLink() const { return false; }
  // Supplies without a switchable output count as on once the links are open.
  virtual bool OutputsAlwaysOn() const { return false; }

  virtual void ConnectStep(TLnz2PsuCtrl& e) = 0;
  virtual void SetStep(TLnz2PsuCtrl& e, int i) = 0;
  virtual void OutputStep(TLnz2PsuCtrl& e, int i, bool On) = 0;
  virtual void ControlStep(TLnz2PsuCtrl& e, int i, bool Local) = 0;
  // The device poll; returns false to end the poll early (the engine then skips its own end).
  virtual bool PollStep(TLnz2PsuCtrl& e) = 0;
  // A chunk from a serial background link k (already appended to ReceiveText).
  virtual void ChunkStep(TLnz2PsuCtrl& e, int k, const std::string& Chunk) = 0;
  // One delivery of the network link, which may hold part of a reply or several. By default
  // each delivery is evaluated as it comes.
  virtual void NetworkStep(TLnz2PsuCtrl& e, const std::string& Piece);
  // A serial wait-mode Command got no answer within its exchange. A late answer is left
  // behind by the next exchange, so whatever it would have told is unknown now.
  virtual void NoReplyStep(TLnz2PsuCtrl& e, const std::string& Command) {
    (void)e;
    (void)Command;
  }
  // Evaluates a reply. Returns true when the owner is to be refreshed.
  virtual bool EvaluateReply(TLnz2PsuCtrl& e, const std::string& Text) = 0;
};

// The command set of a family number, or nullptr for a number that is no family.
std::unique_ptr<TLnz2Family> MakeFamily(unsigned Family);
