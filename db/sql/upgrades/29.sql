CREATE TABLE velmoro_cnn (
  shost varchar(125) DEFAULT NULL,
  sdatabase varchar(100) DEFAULT NULL,
  sport int(11) DEFAULT NULL,
  spassword varchar(100) DEFAULT NULL,
  suser varchar(100) DEFAULT NULL,
  conectar int(11) DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci;
