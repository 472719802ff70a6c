/*
 * Builds the about window, which also serves as the timed start-up splash. The window holds a logo
 * drawn in code, version lines, link labels and an OK button. The constructor fills in the program
 * version. It adds the database version only when gShellData is set and connected, and it prepares
 * a one-second timer, or a five-second one when a greeting picture loads. Splash() turns the same
 * window into a frameless, always-on-top splash and starts the timer. TimerTimer hides the window
 * at the first tick.
 */
#include "shell/Splash.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/base/AppPath.h"
#include "shell/ShellData.h"
#include "core/base/FileVersion.h"

namespace {

const char* const kSite = "qyv.example.org";
const char* const kEmail = "support@qyv.example.org";

// Draws a 96 by 96 transparent pixmap with a rounded square inset 4 pixels, with bold white text
// centred on it.
QPixmap makeLogo() {
  QPixmap pm(96, 96);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1f, 0x5f, 0x9f));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(4, 4, 88, 88), 16, 16);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(30);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("QYV"));
  return pm;
}

}  // namespace

// programDir is joined without a separator, so it must already end in one. When PRGVERSION can be
// opened, its first line without trailing CR/LF is returned, and an empty file gives an empty
// text. Otherwise build is padded to three digits, so 1, 0, 7 gives "1.0.007".
QString SplashVersionText(const QString& programDir, int major, int minor, int build) {
  QFile f(programDir + QStringLiteral("PRGVERSION"));
  if (f.exists() && f.open(QIODevice::ReadOnly)) {
    QString line = QString::fromLocal8Bit(f.readLine());
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return line;
  }
  return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build, 3, 10, QLatin1Char('0'));
}

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowTitle(QStringLiteral("О программе"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(433, 336);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(14, 14, 14, 10);
  lay->setSpacing(4);
  imgLogo = new QLabel(this);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setPixmap(makeLogo());
  imgLogo->setAlignment(Qt::AlignCenter);
  lay->addWidget(imgLogo);
  Label1 = new QLabel(QStringLiteral("Ларимон"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  QFont tf = Label1->font();
  tf.setPointSize(tf.pointSize() + 6);
  tf.setBold(true);
  Label1->setFont(tf);
  lay->addWidget(Label1);

  lblVersion = new QLabel(QStringLiteral("версия программы"), this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setAlignment(Qt::AlignCenter);
  lay->addWidget(lblVersion);
  lblDBVersion = new QLabel(QStringLiteral("версия базы данных"), this);
  lblDBVersion->setObjectName(QStringLiteral("lblDBVersion"));
  lblDBVersion->setAlignment(Qt::AlignCenter);
  lay->addWidget(lblDBVersion);

  auto* maker = new QLabel(QStringLiteral("Разработка и сопровождение: команда QYV"), this);
  maker->setObjectName(QStringLiteral("lblMaker"));
  maker->setAlignment(Qt::AlignCenter);
  lay->addWidget(maker);
  lblSite = new QLabel(QString::fromLatin1(kSite), this);
  lblSite->setObjectName(QStringLiteral("lblSite"));
  lblSite->setAlignment(Qt::AlignCenter);
  lblSite->setCursor(Qt::PointingHandCursor);
  lay->addWidget(lblSite);
  lblEmail = new QLabel(QString::fromLatin1(kEmail), this);
  lblEmail->setObjectName(QStringLiteral("lblEmail"));
  lblEmail->setAlignment(Qt::AlignCenter);
  lblEmail->setCursor(Qt::PointingHandCursor);
  lay->addWidget(lblEmail);
  auto* rights = new QLabel(QStringLiteral("Все права защищены."), this);
  rights->setObjectName(QStringLiteral("lblRights"));
  rights->setAlignment(Qt::AlignCenter);
  lay->addWidget(rights);
  lay->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  lay->addWidget(btnOK, 0, Qt::AlignHCenter);
  // OK closes the dialog with a Rejected result, the same result as the close button.
  connect(btnOK, &QPushButton::clicked, this, &QDialog::reject);

  // Link labels: http(s) for the site, mailto: for the address.
  lblSite->setText(QStringLiteral("<a href=\"https://%1\">%1</a>").arg(QString::fromLatin1(kSite)));
  lblSite->setOpenExternalLinks(true);
  lblEmail->setText(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(QString::fromLatin1(kEmail)));
  lblEmail->setOpenExternalLinks(true);

  imgGreeting = new QLabel(this);
  imgGreeting->setObjectName(QStringLiteral("imgGreeting"));
  imgGreeting->setAlignment(Qt::AlignCenter);
  imgGreeting->setScaledContents(false);
  // The picture is kept out of the layout and stays hidden until Splash() shows it over the other
  // labels.
  imgGreeting->hide();

  const QString dir = qyv::appDir();
  const qyv::VersionNumbers v = qyv::compiledVersion();
  // The version is appended to the label's initial text, separated by a space.
  lblVersion->setText(lblVersion->text() + QLatin1Char(' ') + SplashVersionText(dir, v.major, v.minor, v.build));
  if (gShellData && gShellData->Connected()) {
    QString t = lblDBVersion->text() + QLatin1Char(' ') + gShellData->GetDBVersion();
    if (gShellData->IsFBEmbedded()) t += QStringLiteral(" e");
    lblDBVersion->setText(t);
  }

  Timer_ = new QTimer(this);
  Timer_->setObjectName(QStringLiteral("Timer"));
  // The timer repeats, but TimerTimer stops it on its first tick, so it fires only once.
  Timer_->setSingleShot(false);
  Timer_->setInterval(1000);
  connect(Timer_, &QTimer::timeout, this, &TfrmSplash::TimerTimer);

  const QString greeting = dir + QStringLiteral("qyv_greeting.png");
  if (QFile::exists(greeting)) {
    QPixmap pm(greeting);
    if (!pm.isNull()) {
      // A loaded picture lengthens the splash to five seconds. It is scaled to the fixed window
      // size, keeping its aspect ratio. A missing or unreadable file leaves one second and no
      // picture.
      Timer_->setInterval(5000);
      imgGreeting->setPixmap(pm.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
      // Splash() reads this flag to decide whether to show the picture.
      imgGreeting->setProperty("hasPicture", true);
    }
  }
  // Centres the window in the primary screen's available area. Without a primary screen, the
  // position is left unchanged.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmSplash::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The picture label is outside the layout, so it is stretched here to cover the whole window.
  imgGreeting->setGeometry(rect());
}

void TfrmSplash::Splash() {
  isSplash_ = true;
  // Changing the window flags hides the widget, so the show() call below is needed.
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  btnOK->hide();
  lblDBVersion->hide();
  if (imgGreeting->property("hasPicture").toBool()) {
    imgGreeting->show();
    imgGreeting->raise();
  }
  Timer_->start();
  show();
  // Lets the splash paint before the caller continues with its start-up work.
  QCoreApplication::processEvents();
}

void TfrmSplash::TimerTimer() {
  Timer_->stop();
  hide();
}

void TfrmSplash::keyPressEvent(QKeyEvent* e) {
  // Escape closes the about window. In splash mode it is swallowed and changes nothing, so only
  // the timer hides the splash.
  if (e->key() == Qt::Key_Escape) {
    if (!isSplash_) reject();
    e->accept();
    return;
  }
  // Any other key keeps the dialog's usual handling.
  QDialog::keyPressEvent(e);
}
