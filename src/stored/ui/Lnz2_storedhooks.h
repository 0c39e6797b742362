#pragma once
// Plugs the memory dialog and the scratchpad into the controller windows' hooks.

struct TLnz2PsuWinHooks;

void InstallStoredSettingsHooks(TLnz2PsuWinHooks& Hooks);
