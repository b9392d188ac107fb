/*
 * Exercises the session-list helpers, the login dialog, message windows, the month picker, the
 * wait window, grid copying, tag switching and message-box button order through Qt Test slots,
 * most of them driven by a matching _data table. Sessions are JSON arrays of objects holding
 * server, port, database and user; sessionsOf builds them and text flattens them, so they can be
 * stored under the jsonSesion settings key or passed to sessions::updated and sessions::parse.
 * Modal windows are answered by a callback registered with whenModal before the blocking call that
 * opens them; the callback reads what the window shows, then clicks or presses a key to close it.
 * Each login test uses a fresh INI file in a temporary directory, so stored sessions never carry
 * over between cases.
 */
#include "base/core/sessionlist.h"
#include "ui/widgets/actiontags.h"
#include "ui/widgets/deskstyle.h"
#include "ui/widgets/dialogs.h"
#include "app/widgets/logindialog.h"

#include "tests/support/modal.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nomivar;
using test::answerBox;
using test::whenModal;

namespace {

// Waits for the next modal window and hands it to `act` (which closes it).
QJsonArray sessionsOf(std::initializer_list<QStringList> rows)
{
    // Each row needs at least four strings, read in order as server, port, database and user; any
    // extra entries are ignored.
    QJsonArray a;
    for (const QStringList &r : rows)
        a.append(QJsonObject{{QStringLiteral("server"), r[0]}, {QStringLiteral("port"), r[1]},
                             {QStringLiteral("database"), r[2]}, {QStringLiteral("user"), r[3]}});
    return a;
}

QString text(const QJsonArray &a)
{
    // Compact JSON keeps the list on one line with keys in sorted order, e.g. sessionsOf({a})
    // gives [{"database":"nomina","port":"3306","server":"srv1","user":"ana"}].
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

} // namespace

// Each private slot is a test function; a slot named X_data fills a table, and QTest runs X once
// per row, fetching the columns by name with QFETCH.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void sessionListUpdate_data();
    void sessionListUpdate();
    void sessionListParse_data();
    void sessionListParse();
    void loginDialogPagesThroughSessions();
    void loginDialogStoresSessionWithoutPassword();
    void loginDialogForgetsSessionsOnConfirm();
    void messageWindowKinds_data();
    void messageWindowKinds();
    void messageWindowEscape_data();
    void messageWindowEscape();
    void monthPickerText_data();
    void monthPickerText();
    void waitWindowIsSingle();
    void gridTextCopiesVisibleColumns();
    void switchByTag_data();
    void switchByTag();
    void acceptComesBeforeCancel_data();
    void acceptComesBeforeCancel();
};

void TestDialogs::sessionListUpdate_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QJsonArray>("inMemory");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QJsonArray>("expected");

    const QStringList a{QStringLiteral("srv1"), QStringLiteral("3306"), QStringLiteral("nomina"), QStringLiteral("ana")};
    const QStringList b{QStringLiteral("srv2"), QStringLiteral("3307"), QStringLiteral("planilla"), QStringLiteral("luis")};
    const QStringList c{QStringLiteral("srv3"), QStringLiteral("3306"), QStringLiteral("demo"), QStringLiteral("eva")};
    // A one-element array holding an empty object, the parsed form of the "[{}]" text that stands
    // for no saved sessions.
    const QJsonArray placeholder{QJsonObject()};

    // The placeholder counts as no sessions, so its empty object is replaced by the typed session
    // instead of being kept behind it.
    QTest::newRow("placeholder list becomes the typed session") << QStringLiteral("[{}]") << placeholder << a << sessionsOf({a});
    QTest::newRow("empty text becomes the typed session") << QString() << QJsonArray() << a << sessionsOf({a});
    // The typed session c is not yet known, so it is put in front: [a, b] becomes [c, a, b].
    QTest::newRow("new session goes first") << text(sessionsOf({a, b})) << sessionsOf({a, b}) << c << sessionsOf({c, a, b});
    // Typing b, already second, moves it to the front without leaving a copy behind: [a, b, c]
    // becomes [b, a, c].
    QTest::newRow("known session moves first without duplicate")
        << text(sessionsOf({a, b, c})) << sessionsOf({a, b, c}) << b << sessionsOf({b, a, c});
    QTest::newRow("first session stays alone at the front") << text(sessionsOf({a, b})) << sessionsOf({a, b}) << a
                                                           << sessionsOf({a, b});
    // The in-memory list decides the result, not the stored text: once memory has been cleared,
    // the stored [a, b] is dropped and only the typed b remains.
    QTest::newRow("forgotten list keeps only the typed session")
        << text(sessionsOf({a, b})) << QJsonArray() << b << sessionsOf({b});
}

void TestDialogs::sessionListUpdate()
{
    QFETCH(QString, stored);
    QFETCH(QJsonArray, inMemory);
    QFETCH(QStringList, typed);
    QFETCH(QJsonArray, expected);
    // The typed columns are passed in the same server, port, database, user order that sessionsOf
    // uses.
    const QJsonArray out = sessions::updated(stored, inMemory, {typed[0], typed[1], typed[2], typed[3]});
    QCOMPARE(out, expected);
}

void TestDialogs::sessionListParse_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstServer");
    QTest::newRow("placeholder") << QStringLiteral("[{}]") << 0 << QString();
    QTest::newRow("empty text") << QString() << 0 << QString();
    // Text that is not valid JSON parses to an empty list rather than failing.
    QTest::newRow("not json") << QStringLiteral("{roto") << 0 << QString();
    // Carriage returns and line feeds between elements still parse, and the second object counts
    // although it has only a server, giving two sessions with server a first.
    QTest::newRow("line breaks inside")
        << QStringLiteral("[{\"server\":\"a\",\r\n\"port\":\"1\",\"database\":\"d\",\"user\":\"u\"},\n{\"server\":\"b\"}]") << 2
        << QStringLiteral("a");
}

void TestDialogs::sessionListParse()
{
    QFETCH(QString, stored);
    QFETCH(int, count);
    QFETCH(QString, firstServer);
    const QJsonArray list = sessions::parse(stored);
    QCOMPARE(list.size(), count);
    // sessions::at is called only when the list has an element to read.
    if (count > 0)
        QCOMPARE(sessions::at(list, 0).server, firstServer);
}

void TestDialogs::loginDialogPagesThroughSessions()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("jsonSesion"),
                      text(sessionsOf({{QStringLiteral("s1"), QStringLiteral("1"), QStringLiteral("d1"), QStringLiteral("u1")},
                                       {QStringLiteral("s2"), QStringLiteral("2"), QStringLiteral("d2"), QStringLiteral("u2")}})));
    // The dialog reads jsonSesion and shows the first session, so at position 0 the previous
    // button is disabled and next is enabled.
    ui::LoginDialog dialog(&settings);
    dialog.show();
    QCOMPARE(dialog.count(), 2);
    QCOMPARE(dialog.serverEdit()->text(), QStringLiteral("s1"));
    QVERIFY(!dialog.previousButton()->isEnabled());
    QVERIFY(dialog.nextButton()->isEnabled());

    // Page Down moves to the next session and fills all four boxes from it; on the last session
    // the next button turns off.
    QTest::keyClick(&dialog, Qt::Key_PageDown);
    QCOMPARE(dialog.position(), 1);
    QCOMPARE(dialog.serverEdit()->text(), QStringLiteral("s2"));
    QCOMPARE(dialog.portEdit()->text(), QStringLiteral("2"));
    QCOMPARE(dialog.databaseEdit()->text(), QStringLiteral("d2"));
    QCOMPARE(dialog.userEdit()->text(), QStringLiteral("u2"));
    QVERIFY(dialog.previousButton()->isEnabled());
    QVERIFY(!dialog.nextButton()->isEnabled());

    // The button is enabled by hand only to prove that a click past the last session leaves the
    // position at 1.
    dialog.nextButton()->setEnabled(true);
    dialog.nextButton()->click(); // past the end stays on the last one
    QCOMPARE(dialog.position(), 1);
    QTest::keyClick(&dialog, Qt::Key_PageUp);
    QCOMPARE(dialog.serverEdit()->text(), QStringLiteral("s1"));

    // A click into a remembered box, near its left edge, selects the whole
    // text: what is typed replaces it instead of joining it.
    dialog.activateWindow();
    // Mouse clicks give focus only once the window is active, so the loop waits for activation
    // first.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    for (QLineEdit *box : {dialog.serverEdit(), dialog.portEdit(), dialog.databaseEdit(), dialog.userEdit()}) {
        // Each box still holds a value from session s1, so ending with exactly "9" shows that the
        // click selected that text.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(3, box->height() / 2));
        QVERIFY(box->hasFocus());
        QTest::keyClicks(box, QStringLiteral("9"));
        QCOMPARE(box->text(), QStringLiteral("9"));
    }

    // The password box starts masked, and each click on the reveal button switches between
    // Password and Normal echo.
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    dialog.revealButton()->click();
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Normal);
    dialog.revealButton()->click();
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
}

void TestDialogs::loginDialogStoresSessionWithoutPassword()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    ui::LoginDialog dialog(&settings);
    dialog.show();
    // With nothing stored, the setting already holds the "[{}]" placeholder once the dialog is
    // shown, and the dialog reports zero sessions.
    QCOMPARE(settings.value(QStringLiteral("jsonSesion")).toString(), QStringLiteral("[{}]"));
    QCOMPARE(dialog.count(), 0);

    dialog.serverEdit()->setText(QStringLiteral("10.0.0.5"));
    dialog.portEdit()->setText(QStringLiteral("3306"));
    dialog.databaseEdit()->setText(QStringLiteral("empresa"));
    dialog.userEdit()->setText(QStringLiteral("ana"));
    dialog.passwordEdit()->setText(QStringLiteral("muysecreta"));
    dialog.upgradeBox()->setChecked(true);
    // Accepting saves the typed session into jsonSesion, while the password and the upgrade tick
    // go only into the request.
    dialog.accept();

    const QString stored = settings.value(QStringLiteral("jsonSesion")).toString();
    // The typed password must not appear anywhere in the stored JSON.
    QVERIFY(!stored.contains(QStringLiteral("muysecreta")));
    QCOMPARE(sessions::parse(stored),
             sessionsOf({{QStringLiteral("10.0.0.5"), QStringLiteral("3306"), QStringLiteral("empresa"), QStringLiteral("ana")}}));
    const db::LoginRequest r = dialog.request();
    QCOMPARE(r.database, QStringLiteral("empresa"));
    QCOMPARE(r.password, QStringLiteral("muysecreta"));
    QVERIFY(r.upgrade);
}

void TestDialogs::loginDialogForgetsSessionsOnConfirm()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const QString old = text(sessionsOf({{QStringLiteral("s1"), QStringLiteral("1"), QStringLiteral("d1"), QStringLiteral("u1")}}));
    settings.setValue(QStringLiteral("jsonSesion"), old);
    ui::LoginDialog dialog(&settings);
    dialog.show();

    QString asked;
    // The handler is registered before the click, because the confirmation box is modal and the
    // click does not return until the box closes.
    whenModal([&asked](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        asked = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    dialog.forgetButton()->click();
    QCOMPARE(asked, QStringLiteral("Confirme que desea eliminar la información de las sesiones anteriores ..."));
    // After the Ok answer the dialog's own list is empty at once.
    QCOMPARE(dialog.count(), 0);
    // Kept until the dialog is accepted.
    QCOMPARE(settings.value(QStringLiteral("jsonSesion")).toString(), old);
}

void TestDialogs::messageWindowKinds_data()
{
    QTest::addColumn<int>("kinds");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("result");
    using M = ui::MessageWindow;
    // Each row gives the kind flags, the title to show, the button to press and the value run must
    // return; the table expects 1 for ACEPTAR, 2 for CANCELAR, 6 for SI and 7 for NO.
    QTest::newRow("error, accept") << int(M::dtAceptar | M::dtError) << QStringLiteral("ERROR") << int(M::dtAceptar) << 1;
    QTest::newRow("question, yes") << int(M::dtSi | M::dtNo | M::dtPregunta) << QStringLiteral("PREGUNTA") << int(M::dtSi) << 6;
    QTest::newRow("question, no") << int(M::dtSi | M::dtNo | M::dtPregunta) << QStringLiteral("PREGUNTA") << int(M::dtNo) << 7;
    QTest::newRow("information, cancel") << int(M::dtAceptar | M::dtCancelar | M::dtInformacion)
                                         << QStringLiteral("INFORMACION") << int(M::dtCancelar) << 2;
    // With dtExito the title is the plain "Mensaje" rather than an upper-case kind name.
    QTest::newRow("plain, accept") << int(M::dtAceptar | M::dtExito) << QStringLiteral("Mensaje") << int(M::dtAceptar) << 1;
}

void TestDialogs::messageWindowKinds()
{
    QFETCH(int, kinds);
    QFETCH(QString, caption);
    QFETCH(int, press);
    QFETCH(int, result);
    using M = ui::MessageWindow;
    // fromInt rebuilds the flag set from the int that the table column stores.
    const M::Kinds k = M::Kinds::fromInt(kinds);
    QString seenCaption, seenInfo, seenText;
    QStringList buttons;
    whenModal([&](QWidget *w) {
        auto *mw = qobject_cast<M *>(w);
        seenCaption = mw->windowTitle();
        seenInfo = mw->infoText();
        seenText = mw->text();
        for (auto *b : mw->findChildren<QPushButton *>())
            buttons << b->text();
        // Kind(press) picks the button to click from the single flag the row names.
        mw->button(M::Kind(press))->click();
    });
    // run blocks until the window closes and returns the pressed button's value; the info argument
    // is shown with an "INFO: " prefix.
    QCOMPARE(M::run(QStringLiteral("Texto largo"), k, QStringLiteral("INFO 63")), result);
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenInfo, QStringLiteral("INFO: INFO 63"));
    QCOMPARE(seenText, QStringLiteral("Texto largo"));
    // Each button appears exactly when its flag is among the kinds, matched by its upper-case
    // caption.
    QCOMPARE(buttons.contains(QStringLiteral("ACEPTAR")), k.testFlag(M::dtAceptar));
    QCOMPARE(buttons.contains(QStringLiteral("CANCELAR")), k.testFlag(M::dtCancelar));
    QCOMPARE(buttons.contains(QStringLiteral("SI")), k.testFlag(M::dtSi));
    QCOMPARE(buttons.contains(QStringLiteral("NO")), k.testFlag(M::dtNo));
}

void TestDialogs::messageWindowEscape_data()
{
    QTest::addColumn<int>("kinds");
    QTest::addColumn<int>("result");
    using M = ui::MessageWindow;
    QTest::newRow("cancel answers escape") << int(M::dtAceptar | M::dtCancelar) << 2;
    QTest::newRow("no answers escape") << int(M::dtSi | M::dtNo) << 7;
    // Without CANCELAR or NO, Escape is not an answer: the window waits for
    // its button ("ACEPTAR" answers 1).
    QTest::newRow("OK only waits for its button") << int(M::dtAceptar) << 1;
    QTest::newRow("error waits for its button") << int(M::dtAceptar | M::dtError) << 1;
}

void TestDialogs::messageWindowEscape()
{
    QFETCH(int, kinds);
    QFETCH(int, result);
    bool stillOpen = false;
    whenModal([&stillOpen](QWidget *w) {
        // Escape closes the window only when it has CANCELAR or NO; otherwise the window stays
        // visible, and the handler clicks ACEPTAR so that run can return.
        QTest::keyClick(w, Qt::Key_Escape);
        stillOpen = w->isVisible();
        if (stillOpen)
            QTest::mouseClick(static_cast<ui::MessageWindow *>(w)->button(ui::MessageWindow::dtAceptar), Qt::LeftButton);
    });
    QCOMPARE(ui::MessageWindow::run(QStringLiteral("x"), ui::MessageWindow::Kinds::fromInt(kinds)), result);
    const auto k = ui::MessageWindow::Kinds::fromInt(kinds);
    // stillOpen must be true exactly for kinds that lack both CANCELAR and NO, such as dtAceptar |
    // dtError.
    QCOMPARE(stillOpen, !k.testFlag(ui::MessageWindow::dtCancelar) && !k.testFlag(ui::MessageWindow::dtNo));
}

void TestDialogs::monthPickerText_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("expected");
    // Month m is ticked at list row m - 1; the text lists the ticked month numbers, each followed
    // by a comma, with a space between entries.
    QTest::newRow("january, february, december") << QList<int>{1, 2, 12} << QStringLiteral("1, 2, 12,");
    QTest::newRow("december only") << QList<int>{12} << QStringLiteral("12,");
    // Ticking no month gives an empty text, although the picker is still accepted.
    QTest::newRow("none") << QList<int>{} << QString();
}

void TestDialogs::monthPickerText()
{
    QFETCH(QList<int>, ticked);
    QFETCH(QString, expected);
    ui::MonthChoice choice;
    whenModal([ticked](QWidget *w) {
        auto *picker = qobject_cast<ui::MonthPicker *>(w);
        QCOMPARE(picker->windowTitle(), QStringLiteral("SELECCIONAR MESES  ..."));
        QCOMPARE(picker->list()->count(), 12);
        for (int m : ticked)
            picker->list()->item(m - 1)->setCheckState(Qt::Checked);
        picker->accept();
    });
    // pickMonths blocks on the picker, which the handler fills and accepts.
    choice = ui::pickMonths();
    QCOMPARE(choice.text, expected);
    QVERIFY(choice.accepted);
}

void TestDialogs::waitWindowIsSingle()
{
    // close with nothing open does nothing, so it can be called without checking first.
    ui::wait::close(); // nothing open: nothing happens
    ui::wait::show(QStringLiteral("Uno"));
    // A second show reuses the single window and replaces its prompt rather than opening another.
    ui::wait::show(QStringLiteral("Dos"));
    int named = 0;
    // Top-level widgets are counted by the frmwaitopen object name, so exactly one must exist
    // after two shows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1StringView("frmwaitopen"))
            ++named;
    QCOMPARE(named, 1);
    QDialog *w = ui::wait::window();
    QCOMPARE(w->windowTitle(), QStringLiteral(" Procesando "));
    // The prompt label shows the latest text with one space of padding on each side.
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("prompt"))->text(), QStringLiteral(" Dos "));
    ui::wait::close();
    // After close, window() returns null.
    QVERIFY(!ui::wait::window());
}

void TestDialogs::gridTextCopiesVisibleColumns()
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("oculto"), QStringLiteral("Sueldo")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Pérez, Ana")));
    model.setItem(0, 1, new QStandardItem(QStringLiteral("x")));
    model.setItem(0, 2, new QStandardItem(QStringLiteral("1500.00")));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("López, Juan")));
    // Cell (1,1) is left unset; it lies in the hidden column, so its absence never shows in the
    // output.
    model.setItem(1, 2, new QStandardItem(QStringLiteral("2000.00")));
    QTableView view;
    view.setModel(&model);
    view.hideColumn(1);
    // gridText writes only the visible columns, upper-cases the headers, separates cells with tabs
    // and ends every row, the header included, with CRLF.
    QCOMPARE(ui::gridText(&view), QStringLiteral("NOMBRE\tSUELDO\r\nPérez, Ana\t1500.00\r\nLópez, Juan\t2000.00\r\n"));
}

void TestDialogs::switchByTag_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QList<bool>>("expected"); // tags 0, 1, 999
    // Tags come as a space-padded list and each listed action takes the enable value; in the rows
    // that enable, the unlisted action of tags 0 and 1 ends disabled.
    QTest::newRow("closed state") << QStringLiteral(" 1 ") << true << QList<bool>{false, true, false};
    QTest::newRow("open state") << QStringLiteral(" 0 ") << true << QList<bool>{true, false, false};
    QTest::newRow("everything off") << QStringLiteral(" 0 1 ") << false << QList<bool>{false, false, false};
}

void TestDialogs::switchByTag()
{
    QFETCH(QString, tags);
    QFETCH(bool, enable);
    QFETCH(QList<bool>, expected);
    // zero is never tagged, yet the table expects it to behave as tag 0.
    QAction zero, one, keep;
    ui::setTag(&one, 1);
    ui::setTag(&keep, 999);
    keep.setEnabled(false); // never touched by the switch
    ui::switchTags({&zero, &one, &keep}, tags, enable);
    QCOMPARE((QList<bool>{zero.isEnabled(), one.isEnabled(), keep.isEnabled()}), expected);
}

namespace {

// Fusion as a GNOME desktop shows it: the affirmative button last.
class GnomeOrder : public QProxyStyle
{
public:
    // Wraps a fresh Fusion style, which the proxy takes ownership of.
    GnomeOrder() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const override
    {
        // Only the button-layout hint is overridden, forcing the layout that places the
        // affirmative button last.
        return hint == SH_DialogButtonLayout ? int(QDialogButtonBox::GnomeLayout) : QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

// The affirmative button comes first, left of its alternative, in message
// boxes, even where the desktop's own order puts it last.
void TestDialogs::acceptComesBeforeCancel_data()
{
    QTest::addColumn<bool>("desk");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("aceptar, cancelar") << true << int(QMessageBox::Ok) << int(QMessageBox::Cancel);
    QTest::newRow("si, no") << true << int(QMessageBox::Yes) << int(QMessageBox::No);
    // Save with Cancel shows that the ordering covers more than Ok and Yes.
    QTest::newRow("guardar, cancelar") << true << int(QMessageBox::Save) << int(QMessageBox::Cancel);
    // Without the desk style the desktop's order holds: the case above can fail.
    QTest::newRow("desktop order") << false << int(QMessageBox::Cancel) << int(QMessageBox::Ok);
}

void TestDialogs::acceptComesBeforeCancel()
{
    QFETCH(bool, desk);
    QFETCH(int, first);
    QFETCH(int, second);
    // The current style's name is saved so that it can be restored after the row; otherwise later
    // rows and tests would inherit GnomeOrder.
    const QString before = QApplication::style()->name();
    // With desk set, deskStyle wraps GnomeOrder; without it, GnomeOrder alone shows the order that
    // the layout hint produces.
    QApplication::setStyle(desk ? ui::deskStyle(new GnomeOrder) : static_cast<QStyle *>(new GnomeOrder));
    QList<int> order;
    whenModal([&order](QWidget *w) {
        auto *box = w->findChild<QDialogButtonBox *>();
        // A window without a button box yields no buttons, which leaves order empty and fails the
        // compare.
        QList<QPushButton *> shown = box ? box->findChildren<QPushButton *>() : QList<QPushButton *>();
        // Buttons are sorted by x position, so order follows left to right on screen rather than
        // child creation order.
        std::sort(shown.begin(), shown.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        for (QPushButton *b : shown)
            order << int(box->standardButton(b));
        // Escape closes the box once its order has been read; the return value of messageBox is
        // not checked.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ui::messageBox(nullptr, QStringLiteral("¿Continuar?"), QMessageBox::StandardButtons::fromInt(first | second), QMessageBox::Question);
    // The style is restored before the compare, so a failing row does not leave the test style
    // installed.
    QApplication::setStyle(QStyleFactory::create(before));
    QCOMPARE(order, (QList<int>{first, second}));
}

// Creates the QApplication that the widget tests need and runs every private slot.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
