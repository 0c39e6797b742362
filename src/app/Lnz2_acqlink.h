#pragma once
// The link to the acquisition program when it runs on the same computer: found among the running
// processes by one of its three executable names, then a conversation on the topic "psuCmd"
// over a local socket named after the program and the topic ("ACQSV.psuCmd"). The command item
// has no item name, so a command handed to it ("Z") reaches nobody; nothing else uses the link.

#include <QString>

#include <memory>

class QLocalSocket;

inline constexpr const char* kAcquisitionTopic = "psuCmd";

// The acquisition program's executable names, tried in this order (each with ".EXE").
inline constexpr const char* kAcquisitionPrograms[] = {"ACQSV", "ACQSVW32R4", "ACQSVW32R5"};

struct TAcquisitionProgram {
  QString Name;         // the name from the list ("ACQSVW32R5"); empty when none runs
  QString ServicePath;  // folder of the running executable + Name, without extension
};
// The first name of the list that a running process carries (case ignored). ProcRoot: the
// process list's folder (tests only).
TAcquisitionProgram FindAcquisitionProgram(const QString& ProcRoot = "/proc");

class TLnz2AcqLink {
 public:
  TLnz2AcqLink();
  ~TLnz2AcqLink();

  // Looks for the program and opens the conversation; true when it is open. No message either way.
  bool Open(const QString& ProcRoot = "/proc");
  bool IsOpen() const;
  const QString& ServicePath() const { return FServicePath; }
  // The local socket the conversation uses: the service's file name + "." + topic.
  QString ConversationName() const;

  // The command item ("psuCmd"): takes the text; with no item name nothing is sent. True when the
  // text was delivered, which without an item name is never.
  bool SetItemText(const QString& Text);
  const QString& ItemText() const { return FItemText; }

 private:
  std::unique_ptr<QLocalSocket> daqSv;
  QString FServicePath;
  QString FItemText;
};
