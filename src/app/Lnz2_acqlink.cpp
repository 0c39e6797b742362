#include "app/Lnz2_acqlink.h"

#include "support/Vqs_sysutil.h"

#include <QFileInfo>
#include <QLocalSocket>

TAcquisitionProgram FindAcquisitionProgram(const QString& ProcRoot) {
  for (const char* name : kAcquisitionPrograms) {
    QString path;
    if (FindRunningProcess(QString(name) + ".EXE", &path, ProcRoot) != 1) continue;
    return {name, QFileInfo(path).path() + '/' + name};
  }
  return {};
}

TLnz2AcqLink::TLnz2AcqLink() = default;
TLnz2AcqLink::~TLnz2AcqLink() = default;

bool TLnz2AcqLink::Open(const QString& ProcRoot) {
  daqSv.reset();
  const TAcquisitionProgram program = FindAcquisitionProgram(ProcRoot);
  FServicePath = program.ServicePath;
  if (program.Name.isEmpty()) return false;
  // The conversation is only opened, never started: a program that does not answer is left alone.
  daqSv = std::make_unique<QLocalSocket>();
  daqSv->connectToServer(ConversationName());
  if (!daqSv->waitForConnected(200)) daqSv.reset();
  return IsOpen();
}

bool TLnz2AcqLink::IsOpen() const { return daqSv && daqSv->state() == QLocalSocket::ConnectedState; }

QString TLnz2AcqLink::ConversationName() const {
  return FServicePath.isEmpty() ? QString() : QFileInfo(FServicePath).fileName() + '.' + kAcquisitionTopic;
}

bool TLnz2AcqLink::SetItemText(const QString& Text) {
  // An item without a name passes nothing to the other side.
  FItemText = Text;
  return false;
}
