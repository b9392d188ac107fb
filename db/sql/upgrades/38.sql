ALTER TABLE detpla ADD COLUMN eISR double DEFAULT 0;
UPDATE detpla d JOIN isr_lineas i ON i.DETPLAID = d.DETPLAID
   SET d.eISR = i.ISRCalculado, d.eDescLey = 0
 WHERE coalesce(d.eISR, 0) = 0 AND i.ISRCalculado <> 0
   AND round(coalesce(d.eDescLey, 0), 2) = round(i.ISRCalculado, 2);
ALTER TABLE velmoro_config ADD COLUMN col_isr varchar(20) DEFAULT NULL;
ALTER TABLE velmoro_config ADD COLUMN col_isr_aplica int(11) DEFAULT 0;
ALTER TABLE liquidaciones ADD COLUMN ISR double DEFAULT 0;
UPDATE configuraciones SET Ubicacion = '0' WHERE ID = 'LIQ_VACACIONES_MINIMO_DIAS' AND trim(Ubicacion) = '150';
DELETE i FROM isr_lineas i LEFT JOIN detpla d ON d.DETPLAID = i.DETPLAID WHERE d.DETPLAID IS NULL;
DROP TRIGGER IF EXISTS detpla_ad;
CREATE TRIGGER detpla_ad AFTER DELETE ON detpla FOR EACH ROW
begin
  delete from isr_lineas where DETPLAID = old.DETPLAID;
end;
