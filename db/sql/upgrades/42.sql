-- Several servers of one cluster: every table has a primary key, the
-- duplicate rule of the punches is the database's own, and the guards that
-- must hold on every server are rows of candados.
-- The key of velmoro_cnn is invisible: statements that name no columns
-- read and write the table as before.
ALTER TABLE velmoro_cnn ADD COLUMN IF NOT EXISTS idcnn int(11) NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY FIRST;

-- One punch per employee, day and minute: of repeated punches the first
-- stored stays.
DELETE r FROM regingresos r
  JOIN regingresos k ON k.CodEmp = r.CodEmp AND k.Anio = r.Anio AND k.Mes = r.Mes AND k.Dia = r.Dia
   AND k.H = r.H AND k.M = r.M AND k.CODIGO < r.CODIGO;
CREATE UNIQUE INDEX IF NOT EXISTS U_regingresos_minuto ON regingresos (CodEmp, Anio, Mes, Dia, H, M);

CREATE TABLE IF NOT EXISTS candados (
  nombre varchar(100) NOT NULL,
  veces bigint NOT NULL DEFAULT 0,
  dueno varchar(64) DEFAULT NULL,
  hasta datetime DEFAULT NULL,
  PRIMARY KEY (nombre)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Every operator writes the guard rows (his own account's roles).
CALL conceder('SELECT, INSERT, UPDATE', 'candados', 'base');
