/*
 * Picks a family's command set by number; the default network step hands each delivery straight to
 * the engine's reply processing.
 */
#include "control/Lnz2_family.h"
#include "control/Lnz2_ctrldef.h"
#include "control/Lnz2_psuctrl.h"

void TLnz2Family::NetworkStep(TLnz2PsuCtrl& e, const std::string& Piece) { e.ProcessReply(Piece); }

std::unique_ptr<TLnz2Family> MakeQx405eFamily();
std::unique_ptr<TLnz2Family> MakeBrukerFamily();
std::unique_ptr<TLnz2Family> MakeHeinzingerFamily();

std::unique_ptr<TLnz2Family> MakeFamily(unsigned Family) {
  switch (Family) {
    case ctQX405e: return MakeQx405eFamily();
    case ctBruker: return MakeBrukerFamily();
    case ctHeinzinger: return MakeHeinzingerFamily();
    // Any other number, including one that still carries the true-current flag, gets nullptr.
    default: return nullptr;
  }
}
