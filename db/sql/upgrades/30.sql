ALTER TABLE emp CHANGE contrasenia contrasenia varchar(255) DEFAULT NULL;
