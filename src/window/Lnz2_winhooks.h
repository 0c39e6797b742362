#pragma once
// What the controller window offers to the dialogs that hand it current sets (memory, scratchpad,
// beam rescale), and what it needs from pieces built elsewhere in the program (main window,
// network client, memory dialog, scratchpad, response window). Those pieces are plugged in once
// at start-up through TLnz2PsuWinHooks; a hook left empty means the piece is absent, and the
// window then keeps the controls that need it disabled.

#include <QString>

#include <functional>
#include <memory>

#include "control/Lnz2_ctrldef.h"
#include "control/Lnz2_rigidity.h"

class QWidget;
class TLnz2PsuWin;
class TNetLink;
class TLnz2ResponseView;

// A controller window as seen by the dialogs that hand it a set of currents.
class TLnz2SettingsTarget {
 public:
  virtual ~TLnz2SettingsTarget() = default;
  // Parent for the dialogs shown on the window's behalf.
  virtual QWidget* TargetWidget() = 0;
  virtual const TCtrlDef& ControllerDefinition() const = 0;
  // The beam the window's currents belong to.
  virtual TLnz2Beam PresentBeam() const = 0;
  // The engine's read-back current of supply i (0 without an engine).
  virtual double ReadbackCurrent(int i) const = 0;
  // Values: a settings vector (two currents, two reserved, energy, mass, charge); ValueCount 2
  // applies the currents only, 7 the currents and the beam.
  virtual void ApplySettings(const double* Values, int ValueCount) = 0;
};

// The window's memory dialog: a working settings vector and a modal run that ends with
// MemoryLoadResult when the operator chose to load an item.
class TLnz2MemoryDialogLink {
 public:
  static constexpr int MemoryLoadResult = 2101;
  virtual ~TLnz2MemoryDialogLink() = default;
  virtual double* WorkingVector() = 0;  // seven values
  virtual int ExecModal() = 0;
};

// The window's scratchpad: records the window's present settings; a window of its own.
class TLnz2ScratchpadLink {
 public:
  virtual ~TLnz2ScratchpadLink() = default;
  virtual void RecordSettings() = 0;  // its "Record >>" action
  virtual QWidget* PadWidget() = 0;
};

// The raw-traffic window while "Diagnostics" is ticked.
class TLnz2ResponseLink {
 public:
  virtual ~TLnz2ResponseLink() = default;
  virtual TLnz2ResponseView* View() = 0;
  virtual QWidget* ResponseWidget() = 0;
};

struct TLnz2PsuWinHooks {
  // The telnet-style network client handed to each window's engine (TLnz2Telnet when empty).
  std::function<std::unique_ptr<TNetLink>()> MakeNetLink;
  // Owner: the controller window (its SettingsTarget); Name: the controller's display name.
  std::function<std::unique_ptr<TLnz2MemoryDialogLink>(TLnz2SettingsTarget& Owner, const QString& Name,
                                                        const QString& File, int ValuesPerItem)>
      MakeMemoryDialog;
  std::function<std::unique_ptr<TLnz2ScratchpadLink>(TLnz2SettingsTarget& Owner)> MakeScratchpad;
  std::function<std::unique_ptr<TLnz2ResponseLink>(QWidget* Owner)> MakeResponseWindow;
  // The main window's memory folder (ends with a separator).
  std::function<QString()> MemoryFolder;
  // The main window's output log folder (ends with a separator); no output log when empty.
  std::function<QString()> OutputLogFolder;
  // The main window's SaveConfiguration.
  std::function<void()> SaveConfiguration;
  // The main window (the scratchpad is placed beside it).
  std::function<QWidget*()> MainWindow;
  // The main menu's "Reconnect lost links" (on when empty).
  std::function<bool()> ReconnectLostLinks;
  // After each refresh of a controller window: remote access publishes what it shows.
  std::function<void(TLnz2PsuWin&)> Refreshed;
  // Whether remote access serves the controllers now (off when empty).
  std::function<bool()> RemoteAccessOn;
};

// The program-wide hooks (filled by the main window at start-up; tests fill what they need).
TLnz2PsuWinHooks& PsuWinHooks();
