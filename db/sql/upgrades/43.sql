CREATE TABLE IF NOT EXISTS prestamos (
  IDPRESTAMO int(11) NOT NULL AUTO_INCREMENT,
  CODEMP int(11) NOT NULL,
  Tipo varchar(10) NOT NULL DEFAULT 'prestamo',
  Monto double NOT NULL,
  Cuotas int(11) DEFAULT NULL,
  Cuota double NOT NULL,
  MesInicio date NOT NULL,
  Interes double NOT NULL DEFAULT 0,
  Nota text,
  hechopor varchar(25) DEFAULT NULL,
  FechaRegistro datetime DEFAULT NULL,
  PRIMARY KEY (IDPRESTAMO),
  KEY I_prestamos_codemp (CODEMP)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS prestamos_pagos (
  IDPAGO int(11) NOT NULL AUTO_INCREMENT,
  IDPRESTAMO int(11) NOT NULL,
  IDPLA int(11) DEFAULT NULL,
  DETPLAID int(11) DEFAULT NULL,
  Fecha date NOT NULL,
  Programado double NOT NULL DEFAULT 0,
  Monto double NOT NULL DEFAULT 0,
  Interes double NOT NULL DEFAULT 0,
  InteresCuota double NOT NULL DEFAULT 0,
  Arrastre double NOT NULL DEFAULT 0,
  Origen varchar(12) NOT NULL,
  Nota varchar(255) DEFAULT NULL,
  PRIMARY KEY (IDPAGO),
  UNIQUE KEY U_prestamos_pagos_linea (IDPRESTAMO, DETPLAID),
  KEY I_prestamos_pagos_detpla (DETPLAID),
  KEY I_prestamos_pagos_pla (IDPLA)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS vacaciones (
  IDVACACION int(11) NOT NULL AUTO_INCREMENT,
  CODEMP int(11) NOT NULL,
  Desde date NOT NULL,
  Dias int(11) NOT NULL,
  Hasta date NOT NULL,
  Retorno date NOT NULL,
  Estado varchar(10) NOT NULL DEFAULT 'solicitada',
  Nota text,
  hechopor varchar(25) DEFAULT NULL,
  FechaRegistro datetime DEFAULT NULL,
  aprobadapor varchar(25) DEFAULT NULL,
  FechaAprobacion datetime DEFAULT NULL,
  PRIMARY KEY (IDVACACION),
  KEY I_vacaciones_codemp (CODEMP, Desde),
  KEY I_vacaciones_desde (Desde)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO configuraciones (ID, Ubicacion) SELECT 'PRESTAMOS_LIMITE_PORCENTAJE', '20' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM configuraciones WHERE ID = 'PRESTAMOS_LIMITE_PORCENTAJE');
INSERT INTO configuraciones (ID, Ubicacion) SELECT 'VACACIONES_DIAS', '15' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM configuraciones WHERE ID = 'VACACIONES_DIAS');
INSERT INTO configuraciones (ID, Ubicacion) SELECT 'VACACIONES_MINIMO_DIAS', '150' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM configuraciones WHERE ID = 'VACACIONES_MINIMO_DIAS');
DROP TRIGGER IF EXISTS detpla_ad_prestamos;
CREATE TRIGGER detpla_ad_prestamos AFTER DELETE ON detpla FOR EACH ROW
begin
  delete from prestamos_pagos where DETPLAID = old.DETPLAID;
end;
DROP PROCEDURE IF EXISTS prestamos_vacaciones_conceder;
CREATE PROCEDURE prestamos_vacaciones_conceder()
begin
  if exists (select 1 from actualizaciones where codactualizacion = 40) then
    call conceder('SELECT', 'prestamos', 'planilla_lectura');
    call conceder('SELECT', 'prestamos_pagos', 'planilla_lectura');
    call conceder('SELECT', 'vacaciones', 'planilla_lectura');
    call conceder('INSERT, UPDATE, DELETE', 'prestamos', 'planilla_edicion');
    call conceder('INSERT, UPDATE, DELETE', 'prestamos_pagos', 'planilla_edicion');
    call conceder('SELECT', 'vacaciones', 'personal_lectura');
    call conceder('INSERT, UPDATE, DELETE', 'vacaciones', 'personal_edicion');
  end if;
end;
CALL prestamos_vacaciones_conceder();
