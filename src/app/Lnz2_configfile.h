#pragma once
// The configuration file: every controller, its window and beam, and the main window's options.
// One routine walks the key list in both directions, so loading and saving cannot disagree.

#include <QString>

#include <cstdint>

#include "control/Lnz2_ctrldef.h"

class QWidget;
class TDataStoreXml;

// The eleven stored values of a window's place.
struct TWindowPlacement {
  uint32_t length = 0;  // 44 for a valid placement
  uint32_t flags = 0;
  uint32_t showCmd = 0;  // 1 normal, 2 minimised, 3 maximised
  int32_t ptMinX = 0, ptMinY = 0;
  int32_t ptMaxX = 0, ptMaxY = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

constexpr uint32_t kPlacementLength = 44;

// A window's place as stored (its normal geometry, and whether it is minimised or maximised).
TWindowPlacement PlacementOf(const QWidget* Window);
// No screen edge lies this far (in pixels) from the origin; a stored place beyond it is damaged.
constexpr int64_t kPlacementLimit = 100000;
// A placement with the length marker and every edge of its rectangle within kPlacementLimit.
bool PlacementIsPlausible(const TWindowPlacement& Placement);
// Applies a stored place; a placement that is not plausible is not applied.
void ApplyPlacement(QWidget* Window, const TWindowPlacement& Placement);
// The same for the main frame, which must stay within reach: a rectangle on none of today's
// screens keeps the toolkit's place, and only the state is applied.
void ApplyFramePlacement(QWidget* Frame, const TWindowPlacement& Placement);
// A document window (MDI child) does not remember its normal geometry while it is minimised or
// maximised; after this call it does, so PlacementOf gives the normal place in every state.
void KeepNormalGeometry(QWidget* Window);

struct TBeam {
  double MeV = 0, ionA = 0, ionQ = 0;
};

// What the configuration is read into and written from: the main window's side.
class TConfigTarget {
 public:
  virtual ~TConfigTarget() = default;
  virtual TWindowPlacement MainPlacement() = 0;
  virtual void ApplyMainPlacement(const TWindowPlacement& P) = 0;
  virtual bool& CreateLogFileFlag() = 0;
  virtual bool& KeepUpdatedFlag() = 0;
  // "Reconnect lost links" (nullptr: not kept). A file without the key leaves it on.
  virtual bool* ReconnectLostLinksFlag() { return nullptr; }
  virtual bool LogWindowOpen() = 0;
  virtual void StartLog() = 0;
  virtual TWindowPlacement LogPlacement() = 0;
  virtual void ApplyLogPlacement(const TWindowPlacement& P) = 0;
  virtual int ControllerCount() = 0;
  virtual void ClearControllers() = 0;
  virtual TCtrlDef ControllerDefinition(int i) = 0;
  // Creates, appends and shows a controller window; returns its index.
  virtual int AddController(const TCtrlDef& Definition) = 0;
  virtual TBeam ControllerBeam(int i) = 0;
  virtual void SetControllerBeam(int i, const TBeam& Beam) = 0;
  // The operator's "Allow remote writes" of controller i (nullptr: not kept). Stored beside the
  // definition as "RemoteWrites", which the other platform ignores; a missing key reads as off.
  virtual bool* ControllerRemoteWrites(int i) { (void)i; return nullptr; }
  virtual TWindowPlacement ControllerPlacement(int i) = 0;
  virtual void ApplyControllerPlacement(int i, const TWindowPlacement& P) = 0;
};

inline const char* const kConfigFileName = "Psu2Config.pscx";
inline const char* const kConfigRoot = "Data";
inline const char* const kConfigSection = "LENZO2_1";

bool TransferPlacement(bool Load, TDataStoreXml& Store, TWindowPlacement& Placement, const QString& KeyPrefix);
// Returns whether the last key ("KeepUpdated") was transferred.
bool TransferConfiguration(bool Load, const QString& FileName, TConfigTarget& Target);
// The definition keys of one controller under Prefix ("Controllers|Ctrl000|").
void TransferDefinition(bool Load, TDataStoreXml& Store, TCtrlDef& d, const QString& Prefix);
