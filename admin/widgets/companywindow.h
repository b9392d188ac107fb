#pragma once
#include "ui/widgets/sessiondata.h"
#include "ui/widgets/templates.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace nomivar::admin {

// "Datos Empresa": the employer row of the shared company dataset.
class CompanyWindow : public ui::RecordWindow
{
    Q_OBJECT
public:
    CompanyWindow(ui::ChildArea *area, ui::SessionData *datos);
    QLineEdit *field(const QString &column) const { return m_fields.value(column); }
    // The economic zone and activity the minimum wage is looked up for.
    QComboBox *zone() const { return m_zone; }
    QComboBox *activity() const { return m_activity; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showChoices();

    ui::SessionData *m_datos;
    QHash<QString, QLineEdit *> m_fields;
    QComboBox *m_zone = nullptr;
    QComboBox *m_activity = nullptr;
    bool m_opened = false;
};

// "Configuraciones varias": the salary-book settings of the same row.
class SettingsWindow : public ui::RecordWindow
{
    Q_OBJECT
public:
    SettingsWindow(ui::ChildArea *area, ui::SessionData *datos);
    QSpinBox *lineHeight() const { return m_height; }
    QSpinBox *lineCount() const { return m_lines; }

private:
    QSpinBox *m_height = nullptr;
    QSpinBox *m_lines = nullptr;
};

} // namespace nomivar::admin
