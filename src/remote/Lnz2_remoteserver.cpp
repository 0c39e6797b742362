/*
 * Keeps the one installed server factory and builds each served device's name.
 */
#include "remote/Lnz2_remoteserver.h"

TRemoteServerFactory& RemoteServerFactory() {
  static TRemoteServerFactory factory;
  return factory;
}

std::string RemoteDeviceName(int Device) { return "lenzo2/ctrl/" + std::to_string(Device + 1); }
