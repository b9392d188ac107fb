#include "app/widgets/logindialog.h"
#include "base/core/sessionlist.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/templates.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

namespace nomivar::ui {

namespace {
const QString kValue = QStringLiteral("jsonSesion");
}

LoginDialog::LoginDialog(QSettings *settings, bool askDatabase, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Sesión"));
    QFont f = font();
    f.setPointSize(10);
    setFont(f);

    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto *title = new QLabel(QStringLiteral("Inicio de Sesión"), panel);
    QFont tf = title->font();
    tf.setPointSize(20);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: navy;"));
    title->move(75 - 15, 25 - 15);
    title->adjustSize();

    int top = 70;
    auto row = [&](const QString &caption, QLineEdit *&edit, const QString &name, int width = 325) {
        auto *label = new QLabel(caption, panel);
        label->setGeometry(75 - 15, top - 15, 120, 24);
        edit = new QLineEdit(panel);
        edit->setObjectName(name);
        edit->setGeometry(200 - 15, top - 15, width, 24);
        label->setBuddy(edit);
        top += 30;
    };
    row(QStringLiteral("Servidor"), m_server, QStringLiteral("servidor"));
    row(QStringLiteral("Puerto"), m_port, QStringLiteral("puerto"));
    if (askDatabase) {
        row(QStringLiteral("Base de Datos"), m_database, QStringLiteral("basedatos"));
    } else {
        m_database = new QLineEdit(panel);
        m_database->hide();
    }
    row(QStringLiteral("Usuario"), m_user, QStringLiteral("usuario"));
    const int passwordTop = top;
    row(QStringLiteral("Password"), m_password, QStringLiteral("password"), 325 - 34);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    m_reveal = new QPushButton(QStringLiteral("..."), panel);
    m_reveal->setGeometry(200 - 15 + 325 - 32, passwordTop - 15, 32, 24);
    m_reveal->setToolTip(QStringLiteral("Ver el password ..."));
    m_reveal->setAutoDefault(false);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        m_password->setEchoMode(m_password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });

    m_upgrade = new QCheckBox(QStringLiteral("Actualizar"), panel);
    m_upgrade->move(425 - 15, top - 15);

    auto small = [&](const QString &caption, const QString &hint, int left) {
        auto *b = new QPushButton(caption, panel);
        QFont bf = b->font();
        bf.setBold(true);
        b->setFont(bf);
        b->setToolTip(hint);
        b->setGeometry(left - 15, 70 - 25 - 15, 33, 24);
        b->setAutoDefault(false);
        return b;
    };
    m_prev = small(QStringLiteral("<"), QStringLiteral("Anterior ..."), 427);
    m_next = small(QStringLiteral(">"), QStringLiteral("Siguiente ..."), 460);
    m_forget = small(QStringLiteral("x"), QStringLiteral("Eliminar sesiones registradas ..."), 494);
    connect(m_prev, &QPushButton::clicked, this, [this] { showElement(m_position - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showElement(m_position + 1); });
    connect(m_forget, &QPushButton::clicked, this, &LoginDialog::forgetSessions);

    auto *ok = new QPushButton(QStringLiteral("Aceptar"), panel);
    ok->setGeometry(75 - 15, top + 40 - 15, 125, 40);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), panel);
    cancel->setGeometry(400 - 15, top + 40 - 15, 125, 40);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &LoginDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const int height = top + 30 + 170;
    setFixedSize(700, height);
    panel->setGeometry(15, 15, 700 - 30, height - 30);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    // Entering a box by click or Tab selects its text, as in every window.
    ui::decorateEntries(this);
}

void LoginDialog::readSessions()
{
    m_list = {};
    m_storedText.clear();
    if (!m_settings->contains(kValue))
        m_settings->setValue(kValue, sessions::emptyListText());
    m_storedText = m_settings->value(kValue).toString();
    m_list = sessions::parse(m_storedText);
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    readSessions();
    m_position = 0;
    showElement(0);
    m_password->setFocus();
    m_password->selectAll();
}

void LoginDialog::showElement(int index)
{
    if (!m_list.isEmpty()) {
        m_position = qBound(0, index, count() - 1);
        const sessions::SavedSession s = sessions::at(m_list, m_position);
        m_server->setText(s.server);
        m_port->setText(s.port);
        m_database->setText(s.database);
        m_user->setText(s.user);
    }
    m_next->setEnabled(m_position != count() - 1);
    m_prev->setEnabled(m_position != 0);
}

void LoginDialog::forgetSessions()
{
    if (!confirm(this, QStringLiteral("Confirme que desea eliminar la información de las sesiones anteriores ...")))
        return;
    m_list = {};
    m_position = 0;
    showElement(0);
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_PageUp) {
        showElement(m_position - 1);
        return;
    }
    if (event->key() == Qt::Key_PageDown) {
        showElement(m_position + 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::accept()
{
    const sessions::SavedSession typed{m_server->text(), m_port->text(), m_database->text(), m_user->text()};
    m_list = sessions::updated(m_storedText, m_list, typed);
    m_settings->setValue(kValue, sessions::toText(m_list));
    m_settings->sync();
    QDialog::accept();
}

db::LoginRequest LoginDialog::request() const
{
    db::LoginRequest r;
    r.server = m_server->text();
    r.port = m_port->text();
    r.database = m_database->text();
    r.userCode = m_user->text();
    r.password = m_password->text();
    r.upgrade = m_upgrade->isChecked();
    return r;
}

} // namespace nomivar::ui
