#include "admin/widgets/backupwindow.h"
#include "base/core/errors.h"
#include "ui/widgets/dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace nomivar::admin {

BackupWindow::BackupWindow(ui::ChildArea *area, ui::SessionData *datos) : PlainChildWindow(area), m_datos(datos)
{
    setWindowTitle(QStringLiteral("Copia de seguridad"));
    setObjectName(QStringLiteral("BackupWindow"));
    auto *v = new QVBoxLayout(this);
    const QString database = m_datos->session().params().database;
    auto *intro = new QLabel(QStringLiteral("Base de datos de la empresa: <b>%1</b><br>La copia se toma de una sola vez mientras los "
                                            "demás usuarios siguen trabajando; queda comprimida (.sql.gz) con el conteo de filas de "
                                            "cada tabla y su huella SHA-256.")
                                 .arg(database.toHtmlEscaped()),
                             this);
    intro->setWordWrap(true);
    v->addWidget(intro);

    m_backup = new QPushButton(QStringLiteral("Hacer copia de seguridad ..."), this);
    m_verify = new QPushButton(QStringLiteral("Verificar una copia ..."), this);
    v->addWidget(m_backup);
    v->addWidget(m_verify);

    auto *form = new QFormLayout;
    m_newDatabase = new QLineEdit(this);
    m_newDatabase->setObjectName(QStringLiteral("BaseNueva"));
    m_newDatabase->setMaxLength(64);
    m_newDatabase->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_]{1,64}")), m_newDatabase));
    m_newDatabase->setPlaceholderText(QStringLiteral("nombre de una base de datos que aún no existe"));
    form->addRow(QStringLiteral("Restaurar en la base nueva:"), m_newDatabase);
    v->addLayout(form);
    m_restore = new QPushButton(QStringLiteral("Restaurar una copia en la base nueva ..."), this);
    v->addWidget(m_restore);

    m_status = new QLabel(this);
    v->addWidget(m_status);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    v->addWidget(m_log, 1);

    m_choose = [](QWidget *parent, bool save, const QString &suggested) {
        const QString filter = QStringLiteral("Copias de seguridad (*.sql.gz)");
        return save ? QFileDialog::getSaveFileName(parent, QStringLiteral("Guardar la copia"), suggested, filter)
                    : QFileDialog::getOpenFileName(parent, QStringLiteral("Elegir una copia"), suggested, filter);
    };
    connect(m_backup, &QPushButton::clicked, this, &BackupWindow::makeBackup);
    connect(m_verify, &QPushButton::clicked, this, &BackupWindow::verifyCopy);
    connect(m_restore, &QPushButton::clicked, this, &BackupWindow::restoreCopy);
    resize(640, 460);
}

bool BackupWindow::allowed()
{
    const auto &user = m_datos->session().user();
    if (user && user->programmer)
        return true;
    ui::errorBox(this, QStringLiteral("Solo el programador puede hacer y restaurar copias de seguridad."));
    return false;
}

QString BackupWindow::runAside(const QString &what, const std::function<void()> &work)
{
    m_status->setText(what);
    for (QPushButton *b : {m_backup, m_verify, m_restore})
        b->setEnabled(false);
    QString refusal;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (const RuleError &e) {
            refusal = e.message();
        } catch (const std::exception &e) {
            refusal = QString::fromLocal8Bit(e.what());
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    for (QPushButton *b : {m_backup, m_verify, m_restore})
        b->setEnabled(true);
    m_status->clear();
    return refusal;
}

void BackupWindow::report(const QString &title, const db::BackupManifest &m, const QString &file)
{
    qint64 rows = 0;
    for (qint64 n : m.rows)
        rows += n;
    m_log->appendPlainText(QStringLiteral("%1: %2\n  Base de datos: %3, tomada el %4\n  Tablas: %5, filas: %6\n  SHA-256: %7\n")
                               .arg(title, QDir::toNativeSeparators(file), m.database,
                                    m.taken.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
                               .arg(m.rows.size())
                               .arg(rows)
                               .arg(m.sha256));
}

void BackupWindow::makeBackup()
{
    if (!allowed())
        return;
    const db::ConnectionParams params = m_datos->session().params();
    const QString suggested = QDir::home().filePath(db::backupFileName(params.database, QDateTime::currentDateTime()));
    QString file = m_choose(this, true, suggested);
    if (file.isEmpty())
        return;
    if (!file.endsWith(QStringLiteral(".sql.gz"), Qt::CaseInsensitive))
        file += QStringLiteral(".sql.gz");
    db::BackupManifest manifest;
    const QString refusal = runAside(QStringLiteral("Haciendo la copia de seguridad, espere por favor ..."),
                                     [&] { manifest = db::backupDatabase(params, file); });
    if (!refusal.isEmpty()) {
        ui::errorBox(this, refusal);
        return;
    }
    report(QStringLiteral("Copia guardada"), manifest, file);
    ui::messageBox(this, QStringLiteral("La copia de seguridad quedó guardada en %1.").arg(QDir::toNativeSeparators(file)));
}

void BackupWindow::verifyCopy()
{
    if (!allowed())
        return;
    const QString file = m_choose(this, false, QDir::homePath());
    if (file.isEmpty())
        return;
    db::BackupManifest manifest;
    const QString refusal = runAside(QStringLiteral("Verificando la copia ..."), [&] { manifest = db::verifyBackup(file); });
    if (!refusal.isEmpty()) {
        ui::errorBox(this, refusal);
        return;
    }
    report(QStringLiteral("Copia íntegra"), manifest, file);
    ui::messageBox(this, QStringLiteral("La copia %1 está íntegra.").arg(QDir::toNativeSeparators(file)));
}

void BackupWindow::restoreCopy()
{
    if (!allowed())
        return;
    const QString target = m_newDatabase->text().trimmed();
    if (target.isEmpty()) {
        ui::errorBox(this, QStringLiteral("Indique el nombre de la base de datos nueva donde se restaurará la copia."));
        m_newDatabase->setFocus();
        return;
    }
    const QString file = m_choose(this, false, QDir::homePath());
    if (file.isEmpty())
        return;
    if (!ui::confirm(this, QStringLiteral("Confirme que desea restaurar la copia %1 en la base de datos nueva %2.")
                               .arg(QDir::toNativeSeparators(file), target)))
        return;
    const db::ConnectionParams params = m_datos->session().params();
    db::BackupManifest manifest;
    const QString refusal = runAside(QStringLiteral("Restaurando la copia, espere por favor ..."),
                                     [&] { manifest = db::restoreBackup(params, file, target); });
    if (!refusal.isEmpty()) {
        ui::errorBox(this, refusal);
        return;
    }
    report(QStringLiteral("Copia restaurada en %1").arg(target), manifest, file);
    ui::messageBox(this, QStringLiteral("La copia quedó restaurada en la base de datos %1.").arg(target));
}

} // namespace nomivar::admin
