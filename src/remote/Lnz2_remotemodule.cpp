#include "remote/Lnz2_remotemodule.h"

#include <QFileInfo>
#include <QLibrary>

namespace {

// What the program has when the module cannot be used: it says why on every start.
class TMissingServer : public TLnz2RemoteServer {
 public:
  explicit TMissingServer(std::string Why) : why_(std::move(Why)) {}
  std::string Start(const TRemoteServerSetup&) override { return why_; }
  void Stop() override {}
  bool Running() const override { return false; }
  bool CanStart() const override { return true; }

 private:
  std::string why_;
};

using TCreate = TLnz2RemoteServer* (*)();

}  // namespace

TRemoteServerFactory RemoteModuleFactory(const QStringList& Candidates) {
  return [Candidates]() -> std::unique_ptr<TLnz2RemoteServer> {
    QString path;
    for (const QString& c : Candidates)
      if (QFileInfo(c).isFile()) {
        path = c;
        break;
      }
    if (path.isEmpty())
      return std::make_unique<TMissingServer>("the remote access module " + std::string(kRemoteModuleName) +
                                              " is not installed (looked in " +
                                              Candidates.join(QStringLiteral(", ")).toStdString() + ")");
    // Loaded once and kept: the server library cannot be unloaded while the program runs.
    static QLibrary module;
    if (module.fileName() != path) module.setFileName(path);
    const auto create = reinterpret_cast<TCreate>(module.resolve("Lnz2CreateRemoteServer"));
    if (!create)
      return std::make_unique<TMissingServer>("the remote access module " + path.toStdString() +
                                              " could not be loaded (" + module.errorString().toStdString() + ")");
    return std::unique_ptr<TLnz2RemoteServer>(create());
  };
}
