#include "ui/widgets/datos1.h"
#include "db/core/companysettings.h"

namespace nomivar::ui {

TDatos1::TDatos1(QObject *parent) : QObject(parent), m_dsDG(new DataSource(this)) {}

TDatos1::~TDatos1()
{
    m_dsDG->setDataset(nullptr);
    m_dat.reset();
    db::closeConnection(connectionName());
}

void TDatos1::sessionOpened()
{
    m_dsDG->setDataset(nullptr);
    m_dat = db::makeCompanyDataset(m_session);
    m_dsDG->setDataset(m_dat.get());
}

void TDatos1::disconnect()
{
    m_dsDG->setDataset(nullptr);
    m_dat.reset();
    m_session = db::Session();
    db::closeConnection(connectionName());
}

} // namespace nomivar::ui
