CREATE TABLE IF NOT EXISTS vacaciones_pagos (
  IDPAGOVAC int(11) NOT NULL AUTO_INCREMENT,
  IDVACACION int(11) NOT NULL,
  IDPLA int(11) NOT NULL,
  DETPLAID int(11) NOT NULL,
  Desde date NOT NULL,
  Hasta date NOT NULL,
  Dias int(11) NOT NULL,
  Meses int(11) NOT NULL,
  Promedio double NOT NULL DEFAULT 0,
  Monto double NOT NULL DEFAULT 0,
  PRIMARY KEY (IDPAGOVAC),
  UNIQUE KEY U_vacaciones_pagos_linea (IDVACACION, DETPLAID),
  KEY I_vacaciones_pagos_detpla (DETPLAID),
  KEY I_vacaciones_pagos_dias (IDVACACION, Desde)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
DROP TRIGGER IF EXISTS detpla_ad_vacaciones;
CREATE TRIGGER detpla_ad_vacaciones AFTER DELETE ON detpla FOR EACH ROW
begin
  delete from vacaciones_pagos where DETPLAID = old.DETPLAID;
end;
DROP PROCEDURE IF EXISTS vacaciones_pagos_conceder;
CREATE PROCEDURE vacaciones_pagos_conceder()
begin
  if exists (select 1 from actualizaciones where codactualizacion = 40) then
    call conceder('SELECT', 'vacaciones_pagos', 'planilla_lectura');
    call conceder('INSERT, UPDATE, DELETE', 'vacaciones_pagos', 'planilla_edicion');
    call conceder('SELECT', 'vacaciones_pagos', 'personal_lectura');
  end if;
end;
CALL vacaciones_pagos_conceder();
