CREATE TABLE isr_proyeccion (
  CODEMP int(11) NOT NULL,
  Anio int(11) NOT NULL,
  IngresoOtroPatrono double NOT NULL DEFAULT 0,
  RetencionOtroPatrono double NOT NULL DEFAULT 0,
  OtrosIngresos double NOT NULL DEFAULT 0,
  RetenerAqui int(11) NOT NULL DEFAULT 1,
  PRIMARY KEY (CODEMP, Anio)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE isr_lineas (
  DETPLAID int(11) NOT NULL,
  ISRCalculado double NOT NULL,
  PRIMARY KEY (DETPLAID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
