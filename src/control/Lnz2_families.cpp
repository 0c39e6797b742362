#include "control/Lnz2_family.h"
#include "control/Lnz2_ctrldef.h"

std::unique_ptr<TLnz2Family> MakeQx405eFamily();

std::unique_ptr<TLnz2Family> MakeFamily(unsigned Family) {
  switch (Family) {
    case ctQX405e: return MakeQx405eFamily();
    default: return nullptr;  // the Bruker and Heinzinger command sets are not built yet
  }
}
