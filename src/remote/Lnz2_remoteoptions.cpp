/*
 * Reads and writes the three remote access keys of the options file's section "Options", and
 * checks an address and a port before they are used. Reading starts from the defaults of
 * TRemoteOptions and replaces each one only with a stored value that passes RemoteAddressProblem
 * or RemotePortUsable, so a bad entry falls back to its default instead of failing.
 */
#include "remote/Lnz2_remoteoptions.h"

#include "support/Vqs_inifile.h"

#include <QHostAddress>

namespace {
const QString kSection = QStringLiteral("Options");
}

TRemoteOptions ReadRemoteOptions(const QString& OptionsFile) {
  TRemoteOptions o;
  // An empty file name means there is no options file, and the defaults come back untouched.
  if (OptionsFile.isEmpty()) return o;
  const TVqsIniFile ini(OptionsFile);
  // Any nonzero number switches remote access on; a missing key reads as 0, which is off.
  o.Enabled = ini.ReadInteger(kSection, QStringLiteral("RemoteAccess"), 0) != 0;
  const int port = ini.ReadInteger(kSection, QStringLiteral("RemotePort"), o.Port);
  // Example: a stored 70000 fails the check and leaves the default 10000.
  if (RemotePortUsable(port)) o.Port = port;
  const QString address = ini.ReadString(kSection, QStringLiteral("RemoteAddress"), o.Address).trimmed();
  // The value is trimmed before the check, so surrounding blanks don't fail it; a host name keeps
  // 127.0.0.1.
  if (RemoteAddressProblem(address).isEmpty()) o.Address = address;
  return o;
}

bool WriteRemoteOptions(const QString& OptionsFile, const TRemoteOptions& Options) {
  if (OptionsFile.isEmpty()) return false;
  TVqsIniFile ini(OptionsFile);
  ini.BeginUpdate();
  ini.WriteString(kSection, QStringLiteral("RemoteAccess"), Options.Enabled ? QStringLiteral("1") : QStringLiteral("0"));
  ini.WriteInteger(kSection, QStringLiteral("RemotePort"), Options.Port);
  ini.WriteString(kSection, QStringLiteral("RemoteAddress"), Options.Address);
  return ini.EndUpdate();
}

QString RemoteAddressProblem(const QString& Address) {
  // The address goes into the server's start arguments: only a plain numeric address passes.
  QHostAddress a;
  if (Address.isEmpty() || !a.setAddress(Address) || a.protocol() == QAbstractSocket::UnknownNetworkLayerProtocol)
    return QStringLiteral("\"") + Address + QStringLiteral("\" is not a numeric IP address (such as 127.0.0.1)");
  // A scoped IPv6 address such as fe80::1%eth0 is refused here, whether the parser kept the scope
  // or the text merely contains '%'.
  if (!a.scopeId().isEmpty() || Address.contains(QLatin1Char('%')))
    return QStringLiteral("\"") + Address + QStringLiteral("\" carries a scope; give the address alone");
  return {};
}

bool RemotePortUsable(int Port) { return Port >= 1 && Port <= 65535; }
