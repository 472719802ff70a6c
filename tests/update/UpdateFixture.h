#pragma once
// A program folder at version 1.0.322, private settings and dialogs (the
// shell's fixture), the session and the server client, and a fake update
// server that can publish the archives 1.0.322 -> 1.0.323 -> 1.0.324 and the
// installer, each signed by the run's test key.
// The printers first, so that failures print Qt texts readably.
#include "QtPrinters.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "FakeExchangeServer.h"
#include "ModalSteps.h"
#include "PatchFixtures.h"
#include "ShellFixture.h"
#include "exchange/HTTPManager.h"

namespace updtest {

// The program folder's files at each version (only the files the updates
// touch): a patched program file, a patched template, a created file.
patchtest::Tree versionTree(int build);
// "patch_qyv_10322_10323.zip"
QString archiveName(int fromBuild, int toBuild);
// The archive's inner list and files from one version's tree to another's.
patchtest::ArchiveContent archiveContent(int fromBuild, int toBuild);

// A program that records its arguments into "$0.rec", each ended by a NUL.
extern const QByteArray kRecorder;
QStringList splitRecord(const QByteArray& record);

}  // namespace updtest

class UpdateFixture : public ShellFixture {
 public:
  void SetUp() override;
  void TearDown() override;

  // Publishes a file and its signature (by the test key, or by key).
  void putSigned(const QString& serverPath, const QByteArray& bytes, const QString& key = QString());
  // Publishes the archive from one version to another, signed.
  void putArchive(int fromBuild, int toBuild);
  // The server's version and an installer larger than the archives.
  void putVersionAndInstaller(const QString& version = QStringLiteral("1.0.324"));

  // One run of the update with the question answered.
  struct Run {
    bool ok = false;
    QString error;
    bool started = false;
    bool asked = false;      // the question was shown
    QString question;        // its text
    bool boxShown = false;   // "Загрузка полного дострибутива" was offered
  };
  enum class Answer { Ok, OkFull, Cancel };
  Run update(bool fromUser, Answer answer = Answer::Ok);

  // What the patcher stand-in of the program folder was started with
  // (waits for its record); empty when it was not started.
  QStringList patcherStart(bool expectStarted = true);

  QString temp;  // the private temporary folder, ending in "/"
  std::unique_ptr<qyvtest::FakeExchangeServer> server;
};
