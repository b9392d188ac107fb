#pragma once
#include "ui/widgets/datos1.h"
#include "ui/widgets/templates.h"

class QLineEdit;
class QSpinBox;

namespace nomivar::db {

// "Datos Empresa": the employer row of the shared company dataset.
class Tfdatos : public ui::Tamdibarra
{
    Q_OBJECT
public:
    Tfdatos(ui::ChildArea *area, ui::TDatos1 *datos);
    QLineEdit *field(const QString &column) const { return m_fields.value(column); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ui::TDatos1 *m_datos;
    QHash<QString, QLineEdit *> m_fields;
    bool m_opened = false;
};

// "Configuraciones varias": the salary-book settings of the same row.
class Tfconfigvarias : public ui::Tamdibarra
{
    Q_OBJECT
public:
    Tfconfigvarias(ui::ChildArea *area, ui::TDatos1 *datos);
    QSpinBox *lineHeight() const { return m_height; }
    QSpinBox *lineCount() const { return m_lines; }

private:
    QSpinBox *m_height = nullptr;
    QSpinBox *m_lines = nullptr;
};

} // namespace nomivar::db
