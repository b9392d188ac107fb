#pragma once

#include "ui/core/gridroles.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariant>

// Plain in-memory table for the grid's tests and benchmark. `types` (QMetaType
// ids) are published through gridrole::FieldType when given.
class GridTestModel : public QAbstractTableModel
{
public:
    GridTestModel(QStringList fields, QList<QVariantList> rows, QList<int> types = {},
                  QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_fields(std::move(fields)), m_rows(std::move(rows)),
          m_types(std::move(types))
    {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_fields.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_rows.at(index.row()).value(index.column());
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        m_rows[index.row()][index.column()] = value;
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || section < 0 || section >= m_fields.size())
            return QAbstractTableModel::headerData(section, o, role);
        if (role == Qt::DisplayRole)
            return m_fields.at(section);
        if (role == nomivar::gridrole::FieldType && section < m_types.size())
            return m_types.at(section);
        return {};
    }
    void replaceRows(QList<QVariantList> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    QList<int> m_types;
};
