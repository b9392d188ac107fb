CREATE TABLE salarios_minimos (
  ID int(11) NOT NULL AUTO_INCREMENT,
  Anio int(11) NOT NULL,
  Circunscripcion varchar(3) NOT NULL,
  Actividad varchar(25) NOT NULL,
  Diario decimal(10,2) NOT NULL,
  Mensual decimal(12,2) NOT NULL,
  Acuerdo varchar(100) DEFAULT NULL,
  PRIMARY KEY (ID),
  UNIQUE KEY U_salarios_minimos (Anio, Circunscripcion, Actividad)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO salarios_minimos (Anio, Circunscripcion, Actividad, Diario, Mensual, Acuerdo) VALUES
  (2024, 'CE1', 'AGRICOLA', 107.11, 3266.86, 'Acuerdo Gubernativo 307-2023'),
  (2024, 'CE1', 'NO AGRICOLA', 110.97, 3384.59, 'Acuerdo Gubernativo 307-2023'),
  (2024, 'CE1', 'MAQUILA', 101.41, 3093.01, 'Acuerdo Gubernativo 307-2023'),
  (2024, 'CE2', 'AGRICOLA', 102.44, 3124.42, 'Acuerdo Gubernativo 307-2023'),
  (2024, 'CE2', 'NO AGRICOLA', 105.83, 3227.82, 'Acuerdo Gubernativo 307-2023'),
  (2024, 'CE2', 'MAQUILA', 95.80, 2921.90, 'Acuerdo Gubernativo 307-2023'),
  (2025, 'CE1', 'AGRICOLA', 118.14, 3593.55, 'Acuerdo Gubernativo 264-2024'),
  (2025, 'CE1', 'NO AGRICOLA', 122.40, 3723.05, 'Acuerdo Gubernativo 264-2024'),
  (2025, 'CE1', 'MAQUILA', 107.79, 3278.59, 'Acuerdo Gubernativo 264-2024'),
  (2025, 'CE2', 'AGRICOLA', 112.99, 3436.86, 'Acuerdo Gubernativo 264-2024'),
  (2025, 'CE2', 'NO AGRICOLA', 116.73, 3550.60, 'Acuerdo Gubernativo 264-2024'),
  (2025, 'CE2', 'MAQUILA', 101.83, 3097.21, 'Acuerdo Gubernativo 264-2024'),
  (2026, 'CE1', 'AGRICOLA', 124.64, 3791.20, 'Acuerdo Gubernativo 256-2025'),
  (2026, 'CE1', 'NO AGRICOLA', 131.58, 4002.28, 'Acuerdo Gubernativo 256-2025'),
  (2026, 'CE1', 'MAQUILA', 112.10, 3409.73, 'Acuerdo Gubernativo 256-2025'),
  (2026, 'CE2', 'AGRICOLA', 119.21, 3625.89, 'Acuerdo Gubernativo 256-2025'),
  (2026, 'CE2', 'NO AGRICOLA', 125.49, 3816.90, 'Acuerdo Gubernativo 256-2025'),
  (2026, 'CE2', 'MAQUILA', 105.90, 3221.10, 'Acuerdo Gubernativo 256-2025');
ALTER TABLE datos ADD COLUMN Circunscripcion varchar(3) DEFAULT 'CE1', ADD COLUMN ActividadEconomica varchar(25) DEFAULT 'NO AGRICOLA';
ALTER TABLE pers ADD COLUMN Circunscripcion varchar(3) DEFAULT NULL, ADD COLUMN ActividadEconomica varchar(25) DEFAULT NULL;
