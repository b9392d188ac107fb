CREATE TABLE pers_categorias (
  codcategoria int(11) NOT NULL,
  categoria varchar(75) DEFAULT NULL,
  PRIMARY KEY (codcategoria)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;
