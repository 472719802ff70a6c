/*
 * Builds the update tests' world: versionTree gives the program folder's files at builds 322, 323
 * and 324, and archiveContent diffs two such trees into an archive's content. The fixture
 * publishes archives, the installer and their signatures on a fake server. SetUp writes build 322
 * into the program folder and puts a recording script in the patcher's place, so patcherStart can
 * read back the arguments the update started it with. update runs one TUpdInstPrg::UpdatePrg while
 * a ModalSteps handler answers the confirmation window and notes what it showed.
 */
#include "UpdateFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include "platform/Signature.h"
#include "platform/TempDir.h"
#include "shell/UpdInstPrg.h"

namespace updtest {

using patchtest::Entry;
using patchtest::Tree;

// Each argument is written followed by a NUL into "$0.rec.tmp", then renamed to "$0.rec", so a
// poller that waits for "$0.rec" sees it only once it is written in full.
const QByteArray kRecorder =
    "#!/bin/sh\n"
    "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$0.rec.tmp\"\n"
    "mv \"$0.rec.tmp\" \"$0.rec\"\n";

Tree versionTree(int build) {
  Tree t;
  // For example, build 324 gives the bytes "1.0.324\r\n".
  t.insert(QStringLiteral("PRGVERSION"), Entry{QStringLiteral("1.0.%1\r\n").arg(build).toLatin1(), 0644});
  // A program that records how it was started (the shell stops reading at
  // "exit"), then bytes that the update changes.
  QByteArray program = kRecorder + "exit 0\n" + patchtest::randomBytes(30000, 7);
  // From build 323 on, 40 bytes at offset 1000 are replaced, so the step 322 -> 323 patches the
  // program file and the step 323 -> 324 leaves it as it is.
  if (build >= 323) program.replace(1000, 40, patchtest::randomBytes(40, 323));
  t.insert(QStringLiteral("qyv"), Entry{program, 0755});
  QByteArray sheet = patchtest::randomBytes(8000, 11);
  // Only build 324 appends rows, so the template changes in the second step only.
  if (build >= 324) sheet.append("new rows");
  t.insert(QStringLiteral("TEMPLATES/0503127.xls"), Entry{sheet, 0644});
  // The notes file appears at 323 ("notes 323") and changes at 324 ("notes 324"), so the first
  // archive creates it and the second one changes it.
  if (build >= 323) t.insert(QStringLiteral("TEMPLATES/notes.txt"), Entry{"notes " + QByteArray::number(build), 0644});
  return t;
}

QString archiveName(int fromBuild, int toBuild) {
  // For example, 322 and 323 give "patch_qyv_10322_10323.zip".
  return QStringLiteral("patch_qyv_10%1_10%2.zip").arg(fromBuild).arg(toBuild);
}

patchtest::ArchiveContent archiveContent(int fromBuild, int toBuild) {
  return patchtest::diffTrees(versionTree(fromBuild), versionTree(toBuild));
}

QStringList splitRecord(const QByteArray& record) {
  QStringList parts;
  for (const QByteArray& p : record.split('\0')) parts << QString::fromUtf8(p);
  // "a\0b\0" splits into "a", "b" and a trailing empty part, which is dropped; an empty record
  // splits into one empty part, so it yields an empty list, which is how patcherStart reports a
  // patcher that never started.
  parts.removeLast();  // after the last NUL
  return parts;
}

}  // namespace updtest

void UpdateFixture::SetUp() {
  ShellFixture::SetUp();
  makeSession();
  gSession->PrgVersion = QStringLiteral("1.0.322");
  // Mode 1 is the fixture's default; the rows that act as the administrator set 0.
  gSession->Mode = 1;
  server = std::make_unique<qyvtest::FakeExchangeServer>();
  gSession->ServerHost = server->baseUrl();
  // Owned by the fixture and deleted in TearDown.
  gHTTPManager = new THTTPManager;
  // The key is trusted before any download is verified against it.
  patchtest::trustTestSigningKey();
  temp = qyv::privateTempDir();
  // An ASSERT in SetUp ends SetUp early, and the steps below are skipped.
  ASSERT_FALSE(temp.isEmpty());
  patchtest::writeTree(dir, updtest::versionTree(322));
  qyvtest::writeFile(dir + QStringLiteral("/Qyvpatch"), updtest::kRecorder);
  // The recorder must be executable by the owner so that the update's launch of Qyvpatch succeeds
  // and leaves "Qyvpatch.rec" in the folder.
  QFile::setPermissions(dir + QStringLiteral("/Qyvpatch"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void UpdateFixture::TearDown() {
  // The client is deleted before the server it talks to.
  delete gHTTPManager;
  gHTTPManager = nullptr;
  server.reset();
  ShellFixture::TearDown();
}

void UpdateFixture::putSigned(const QString& serverPath, const QByteArray& bytes, const QString& key) {
  // The file is signed in a fresh local folder, because the signature is written beside it; then
  // the file and its signature go to the server, with the signature under the path plus ".sig".
  const QString local = qyvtest::freshDir(QStringLiteral("publish")) + QLatin1Char('/') + QFileInfo(serverPath).fileName();
  ASSERT_TRUE(qyvtest::writeFile(local, bytes));
  ASSERT_TRUE(patchtest::signFile(local, key));
  server->putFile(serverPath, bytes);
  server->putFile(serverPath + QStringLiteral(".sig"), qyvtest::readFile(qyv::signatureFileOf(local)));
}

void UpdateFixture::putArchive(int fromBuild, int toBuild) {
  const QString local = qyvtest::freshDir(QStringLiteral("archive")) + QLatin1Char('/') +
                        updtest::archiveName(fromBuild, toBuild);
  ASSERT_TRUE(patchtest::writeArchive(local, updtest::archiveContent(fromBuild, toBuild), false));
  putSigned(QStringLiteral("update/") + updtest::archiveName(fromBuild, toBuild), qyvtest::readFile(local));
}

void UpdateFixture::putVersionAndInstaller(const QString& version) {
  server->putFile(QStringLiteral("update/prgversion"), version.toLatin1() + "\r\n");
  // 10 bytes of header and 400000 hex characters make 400010 bytes, more than either archive.
  putSigned(QStringLiteral("update/setup_qyv.exe"), "#!/bin/sh\n" + patchtest::randomBytes(200000, 5).toHex());
}

UpdateFixture::Run UpdateFixture::update(bool fromUser, Answer answer) {
  Run r;
  ModalSteps steps;
  // Records that the window was shown, its question and whether the full-installer box is visible;
  // OkFull ticks the box, and Cancel presses btnCancel while the other answers press btnOK.
  steps.then(QStringLiteral("frmConfirmUpdate"), [&](QWidget* w) {
    r.asked = true;
    r.question = w->findChild<QLabel*>(QStringLiteral("lblConfirmUpdate"))->text();
    auto* box = w->findChild<QCheckBox*>(QStringLiteral("edFullDistrib"));
    r.boxShown = box->isVisible();
    if (answer == Answer::OkFull) box->setChecked(true);
    w->findChild<QPushButton*>(answer == Answer::Cancel ? QStringLiteral("btnCancel") : QStringLiteral("btnOK"))
        ->click();
  });
  TUpdInstPrg upd;
  r.ok = upd.UpdatePrg(fromUser);
  // The error and the patcher state are read after UpdatePrg returns.
  r.error = upd.GetLastError();
  r.started = upd.PatcherStarted();
  return r;
}

QStringList UpdateFixture::patcherStart(bool expectStarted) {
  const QString record = dir + QStringLiteral("/Qyvpatch.rec");
  // When no start is expected the record is read at once: a missing file gives an empty list.
  if (!expectStarted) return updtest::splitRecord(qyvtest::readFile(record));
  // The recorder runs as a process of its own, so its record is polled every 10 ms for up to 30 s.
  QDeadlineTimer deadline(30000);
  while (!QFileInfo::exists(record) && !deadline.hasExpired()) QThread::msleep(10);
  return updtest::splitRecord(qyvtest::readFile(record));
}
