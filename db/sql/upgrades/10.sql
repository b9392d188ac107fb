CREATE TABLE dias (
  coddia int(11) NOT NULL,
  PRIMARY KEY (coddia)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO dias (coddia) VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10),(11),(12),(13),(14),(15),(16),(17),(18),(19),(20),(21),(22),(23),(24),(25),(26),(27),(28),(29),(30),(31);
ALTER TABLE regingresos ADD COLUMN tarde int(11) DEFAULT 0;
ALTER TABLE regingresos ADD COLUMN minutos_atrasados int(11) DEFAULT 0;
ALTER TABLE emp ADD PRIMARY KEY (codemp);
