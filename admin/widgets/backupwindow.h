#pragma once
#include "db/core/backup.h"
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nomivar::admin {

// "Copia de seguridad": the programmer makes a copy of the company's
// database, checks a copy and restores one into a new database, with the
// same rules as `nomivarctl db backup | verify-backup | restore`.
class BackupWindow : public ui::PlainChildWindow
{
    Q_OBJECT
public:
    BackupWindow(ui::ChildArea *area, ui::SessionData *datos);

    QPushButton *backupButton() const { return m_backup; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *restoreButton() const { return m_restore; }
    QLineEdit *newDatabase() const { return m_newDatabase; }
    QPlainTextEdit *log() const { return m_log; }

    // Where a file is chosen; the file dialogs unless replaced (tests).
    using FileChooser = std::function<QString(QWidget *parent, bool save, const QString &suggested)>;
    void setFileChooser(FileChooser chooser) { m_choose = std::move(chooser); }

    void makeBackup();
    void verifyCopy();
    void restoreCopy();

private:
    bool allowed();
    void report(const QString &title, const db::BackupManifest &m, const QString &file);
    // Runs `work` off the window's thread, the window waiting without
    // freezing; returns its refusal, empty when it went well.
    QString runAside(const QString &what, const std::function<void()> &work);

    ui::SessionData *m_datos;
    QPushButton *m_backup = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_restore = nullptr;
    QLineEdit *m_newDatabase = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_status = nullptr;
    FileChooser m_choose;
};

} // namespace nomivar::admin
