CREATE INDEX I_permisos_fecha ON permisos (Fecha);
CREATE INDEX I_permisos_hora ON permisos (Hora);
CREATE INDEX I_permisos_id ON permisos (ID);
CREATE INDEX I_permisos_categoria ON permisos (Categoria);
CREATE INDEX I_permisos_tipo ON permisos (Tipo);
