#pragma once
// Remote access settings, kept in the options file's section "Options" beside the hardware
// options: whether the program serves its controllers to Tango clients, and where.

#include <QString>

struct TRemoteOptions {
  bool Enabled = false;                       // "RemoteAccess"
  int Port = 10000;                           // "RemotePort"
  QString Address = QStringLiteral("127.0.0.1");  // "RemoteAddress"
};

// Missing or unusable values read as the defaults (off, 10000, 127.0.0.1).
TRemoteOptions ReadRemoteOptions(const QString& OptionsFile);
// Writes the three keys, leaving every other key of the file as it is. True when written.
bool WriteRemoteOptions(const QString& OptionsFile, const TRemoteOptions& Options);
// Why Address cannot serve as the address to listen on (empty when it can): a numeric IPv4 or
// IPv6 address of this machine's, no host name.
QString RemoteAddressProblem(const QString& Address);
// A port number the server can take: 1 to 65535.
bool RemotePortUsable(int Port);
