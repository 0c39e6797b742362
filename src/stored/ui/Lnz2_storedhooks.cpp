/*
 * Fills the two factory hooks: one builds the memory dialog, the other the scratchpad, named from
 * the controller's definition, with its file in MemoryFolder, or in an empty folder when that hook
 * is unset.
 */
#include "stored/ui/Lnz2_storedhooks.h"

#include "control/Lnz2_ctrldef.h"
#include "stored/Lnz2_storedfiles.h"
#include "stored/ui/Lnz2_mem.h"
#include "stored/ui/Lnz2_pad.h"
#include "window/Lnz2_winhooks.h"

void InstallStoredSettingsHooks(TLnz2PsuWinHooks& Hooks) {
  Hooks.MakeMemoryDialog = [](TLnz2SettingsTarget& Owner, const QString& Name, const QString& File,
                              int ValuesPerItem) -> std::unique_ptr<TLnz2MemoryDialogLink> {
    return std::make_unique<TLnz2Mem>(Owner, Name, File, ValuesPerItem);
  };
  // Hooks is captured by reference and must outlive this factory.
  Hooks.MakeScratchpad = [&Hooks](TLnz2SettingsTarget& Owner) -> std::unique_ptr<TLnz2ScratchpadLink> {
    const QString name = DisplayName(Owner.ControllerDefinition());
    const QString folder = Hooks.MemoryFolder ? Hooks.MemoryFolder() : QString();
    return std::make_unique<TLnz2Pad>(Owner, name, ScratchpadFileName(folder, name));
  };
}
