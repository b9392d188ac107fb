CREATE TABLE liquidaciones_detalle (
  IDLIQ int(11) NOT NULL,
  Orden int(11) NOT NULL,
  Clave varchar(25) NOT NULL,
  Concepto varchar(150) DEFAULT NULL,
  Base double DEFAULT NULL,
  Cantidad double DEFAULT NULL,
  Unidad varchar(15) DEFAULT NULL,
  Formula text,
  BaseLegal varchar(255) DEFAULT NULL,
  Calculado double DEFAULT NULL,
  Monto double DEFAULT NULL,
  PRIMARY KEY (IDLIQ, Orden)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
