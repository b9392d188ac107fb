ALTER TABLE detpla ADD COLUMN bono14_incluir varchar(2) DEFAULT 'SI';
ALTER TABLE detpla ADD COLUMN actualizar int(11) DEFAULT 0;
CREATE INDEX I_detpla_bono14_incluir ON detpla (bono14_incluir);
CREATE TABLE velmoro_config (
  codconfig int(11) NOT NULL AUTO_INCREMENT,
  velmoro_servidor varchar(25) DEFAULT NULL,
  velmoro_puerto int(11) DEFAULT NULL,
  velmoro_usuario varchar(50) DEFAULT NULL,
  velmoro_password varchar(50) DEFAULT NULL,
  velmoro_codsucursal int(11) DEFAULT NULL,
  velmoro_database varchar(50) DEFAULT NULL,
  PRIMARY KEY (codconfig)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
