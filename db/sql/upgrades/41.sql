ALTER TABLE pers ADD COLUMN IF NOT EXISTS email varchar(254) DEFAULT NULL;
ALTER TABLE datos ADD COLUMN IF NOT EXISTS correo_clave varchar(3) NOT NULL DEFAULT 'DPI',
  ADD COLUMN IF NOT EXISTS correo_mensaje text DEFAULT NULL;
CREATE TABLE IF NOT EXISTS recibos_correo (
  DETPLAID int(11) NOT NULL,
  IDPLA int(11) NOT NULL,
  CODEMP int(11) NOT NULL,
  email varchar(254) NOT NULL,
  estado varchar(10) NOT NULL DEFAULT 'pendiente',
  respuesta varchar(500) DEFAULT NULL,
  fecha datetime DEFAULT NULL,
  intentos int(11) NOT NULL DEFAULT 0,
  usuario varchar(50) DEFAULT NULL,
  PRIMARY KEY (DETPLAID),
  KEY I_recibos_correo_pla (IDPLA, estado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
